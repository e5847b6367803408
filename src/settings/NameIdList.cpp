#include "settings/NameIdList.h"

#include <algorithm>

std::vector<int> toIntVector(const QList<QVariant>& values, const std::function<int(const QVariant&)>& convert)
{
    std::vector<int> ints(std::size_t(values.size()));
    std::transform(values.cbegin(), values.cend(), ints.begin(), convert);
    return ints;
}
