#include "serialization/TraceContext.h"

namespace Ctp::Context {

std::weak_ordering operator<=>(const MarkerOccurrence& a, const MarkerOccurrence& b)
{
    if (const auto c = serialization::totalOrder(a.timestamp, b.timestamp); c != 0)
        return c;
    if (const auto c = serialization::totalOrder(a.duration, b.duration); c != 0)
        return c;
    if (const auto c = a.location <=> b.location; c != 0)
        return c;
    if (const auto c = a.token <=> b.token; c != 0)
        return c;
    return a.description <=> b.description;
}

ORVANE_DEFINE_MAP_READER(Location)
ORVANE_DEFINE_MAP_READER(LocationContext)
ORVANE_DEFINE_MAP_READER(State)
ORVANE_DEFINE_MAP_READER(StateContext)
ORVANE_DEFINE_MAP_READER(MessageType)
ORVANE_DEFINE_MAP_READER(MessageContext)
ORVANE_DEFINE_MAP_READER(IoFile)
ORVANE_DEFINE_MAP_READER(IoHandle)
ORVANE_DEFINE_MAP_READER(IoOperationType)
ORVANE_DEFINE_MAP_READER(FileIoContext)
ORVANE_DEFINE_MAP_READER(LocationGroup)
ORVANE_DEFINE_MAP_READER(LocationGroupContext)
ORVANE_DEFINE_MAP_READER(Counter)
ORVANE_DEFINE_MAP_READER(CounterContext)
ORVANE_DEFINE_MAP_READER(MarkerDefinition)
ORVANE_DEFINE_MAP_READER(MarkerOccurrence)
ORVANE_DEFINE_MAP_READER(MarkerContext)
ORVANE_DEFINE_MAP_READER(SourceCodeLocation)
ORVANE_DEFINE_MAP_READER(SourceCodeLocationContext)
ORVANE_DEFINE_MAP_READER(Attribute)
ORVANE_DEFINE_MAP_READER(AttributeContext)
ORVANE_DEFINE_MAP_READER(EventCounts)

} // namespace Ctp::Context

namespace Stp {

ORVANE_DEFINE_MAP_READER(TraceContext)

} // namespace Stp
