#include "shared/Format.h"

#include <QDebug>
#include <QPointF>
#include <QSize>
#include <QTextStream>

#include <algorithm>

namespace {

QString prettyPrintPad(int depth)
{
    return QString(2 * std::max(depth, 0), QLatin1Char(' '));
}

void writeHash(QTextStream& stream, const QVariantHash& hash, int indent)
{
    QStringList keys = hash.keys();
    // Case-insensitive order; keys equal but for case get a fixed order so the text is reproducible.
    std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
        const int folded = QString::compare(a, b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    stream << "{\n";
    for (const QString& key : keys)
        stream << prettyPrintPad(indent + 1) << '"' << key
               << "\" : " << prettyPrintQVariant(hash.value(key), indent + 1);
    stream << prettyPrintPad(indent) << '}';
}

} // namespace

QString prettyPrintQVariant(const QVariant& value, int indent)
{
    QString result;
    QTextStream stream(&result);
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        stream << (value.toBool() ? "true" : "false");
        break;
    case QMetaType::Int:
        stream << value.toInt();
        break;
    case QMetaType::LongLong:
        stream << value.toLongLong();
        break;
    case QMetaType::QString:
        stream << '"' << value.toString() << '"';
        break;
    case QMetaType::QSize: {
        const QSize size = value.toSize();
        stream << '(' << size.width() << ',' << size.height() << ')';
        break;
    }
    case QMetaType::QPointF: {
        const QPointF point = value.toPointF();
        stream << '(' << point.x() << ',' << point.y() << ')';
        break;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        writeHash(stream, value.toHash(), indent);
        break;
    case QMetaType::QVariantList: {
        stream << "List {\n";
        const QVariantList list = value.toList();
        for (const QVariant& element : list)
            stream << prettyPrintPad(indent + 1) << prettyPrintQVariant(element, indent + 1);
        stream << prettyPrintPad(indent) << '}';
        break;
    }
    default:
        if (value.isNull()) {
            stream << "null";
        } else {
            stream << "Unknown variant:" << value.metaType().id();
            qDebug() << value;
        }
        break;
    }
    stream << '\n';
    stream.flush();
    return result;
}
