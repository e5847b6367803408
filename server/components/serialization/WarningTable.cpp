#include "serialization/WarningTable.h"

std::weak_ordering operator<=>(const WarningDetail& a, const WarningDetail& b)
{
    if (const auto c = serialization::totalOrder(a.timestamp, b.timestamp); c != 0)
        return c;
    return a.description <=> b.description;
}

ORVANE_DEFINE_MAP_HOOKS(WarningDetail)
ORVANE_DEFINE_ARRAY_HOOKS(WarningEntry)

void WarningTable::msgpack_unpack(const msgpack::object& o)
{
    std::map<std::int32_t, Texts>& table = *this;
    ::serialization::read(o, ::serialization::inArray(table));
}
