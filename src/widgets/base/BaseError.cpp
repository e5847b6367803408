#include "widgets/base/BaseError.h"

#include <QMetaEnum>
#include <QStringList>

BaseError::BaseError(QObject* parent)
    : QObject(parent)
{
}

void BaseError::setError(int code, const QString& message)
{
    m_code = code;
    m_message = message;
    m_active = true;
    emit activated();
}

QString BaseError::codeName(int code) const
{
    const QMetaObject* meta = metaObject();
    QStringList names;
    for (int i = 0; i < meta->enumeratorCount(); ++i) {
        const QMetaEnum enumeration = meta->enumerator(i);
        names << QStringLiteral("%1::%2").arg(
            QLatin1String(enumeration.name()), QLatin1String(enumeration.valueToKey(code)));
    }
    return names.join(QStringLiteral(", "));
}

QString BaseError::displayText() const
{
    return QStringLiteral("%1 \"%2\"").arg(codeName(m_code), m_message);
}
