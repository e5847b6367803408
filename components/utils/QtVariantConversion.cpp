#include "utils/QtVariantConversion.h"

#include <QDebug>

namespace utils {

void reportUnconvertible(const QVariant& variant)
{
    qInfo() << "Can't convert QVariant to the requested type!" << variant;
}

void reportMalformedPair(const QVariant& variant)
{
    qInfo() << "Expected deserialized list with two values for pair!" << variant;
}

bool holdsList(const QVariant& variant)
{
    const QMetaType type = variant.metaType();
    return type != QMetaType::fromType<QString>() && type != QMetaType::fromType<QByteArray>()
        && variant.canConvert<QVariantList>();
}

} // namespace utils
