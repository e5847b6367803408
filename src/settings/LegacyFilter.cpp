#include "settings/LegacyFilter.h"

#include <QDebug>

#include <stdexcept>

namespace legacyfilter {

bool legacyByteArray(const QVariantHash& legacy, const QString& key, QByteArray& bytes)
{
    const auto found = legacy.constFind(key);
    if (found == legacy.cend() || !found->canConvert<QByteArray>())
        return false;
    bytes = found->toByteArray();
    return true;
}

std::optional<CompressedSet<int>> idSet(const QByteArray& bytes)
{
    try {
        return CompressedSet<int>::fromByteArray(bytes);
    } catch (const std::invalid_argument& error) {
        qDebug() << "Skipping a stored id set:" << error.what();
        return std::nullopt;
    }
}

void reportUnnamedIds(std::uint64_t count)
{
    qDebug() << "Leaving out" << count << "stored ids that the trace does not have";
}

QVariantHash rule(int type, int test, const QVariant& data)
{
    return { { "ruleType", type }, { "ruleTest", test }, { "ruleData", data } };
}

std::optional<QVariantHash> convertedFilter(const QVariantList& rules)
{
    if (rules.isEmpty())
        return std::nullopt;
    return QVariantHash { { "type", 0 }, { "description", "Converted Legacy Filter" }, { "rules", rules } };
}

} // namespace legacyfilter
