#include "utils/FunctionNames.h"

#include "utils/NameUtils.h"

#include <QFontMetrics>

namespace utils {

namespace {

void removeWithClause(QString& name)
{
    const qsizetype start = name.indexOf(QLatin1String(" [with "));
    if (start < 0)
        return;
    const qsizetype close = name.lastIndexOf(QLatin1Char(']'));
    // A clause cut short runs to the end.
    name.remove(start, close > start ? close - start + 1 : name.size() - start);
}

} // namespace

void removeParameterList(QString& name)
{
    const qsizetype open = name.indexOf(QLatin1Char('('));
    const qsizetype close = name.lastIndexOf(QLatin1Char(')'));
    if (open >= 0 && close > open)
        name.remove(open, close - open + 1);
}

void removeScope(QString& name)
{
    const qsizetype scope = name.lastIndexOf(QLatin1String("::"));
    if (scope >= 0)
        name.remove(0, scope + 2);
}

QString shortenFunctionName(const QString& name, int width, const QFontMetrics& metrics, const FunctionNameFits& fits)
{
    QString text = name;
    if (fits(text, width, metrics))
        return text;

    removeWithClause(text);
    if (fits(text, width, metrics))
        return text;

    std::string bytes = text.toStdString();
    removeTemplateArguments(bytes);
    text = QString::fromStdString(bytes);
    if (fits(text, width, metrics))
        return text;

    removeParameterList(text);
    if (fits(text, width, metrics))
        return text;

    removeScope(text);
    if (fits(text, width, metrics))
        return text;

    QString elided = metrics.elidedText(text, Qt::ElideMiddle, width);
    if (elided == QString(QChar(0x2026)))
        elided.clear();
    return elided;
}

} // namespace utils
