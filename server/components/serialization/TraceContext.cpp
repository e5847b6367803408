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

ORVANE_DEFINE_MAP_HOOKS(Location)
ORVANE_DEFINE_MAP_HOOKS(LocationContext)
ORVANE_DEFINE_MAP_HOOKS(State)
ORVANE_DEFINE_MAP_HOOKS(StateContext)
ORVANE_DEFINE_MAP_HOOKS(MessageType)
ORVANE_DEFINE_MAP_HOOKS(MessageContext)
ORVANE_DEFINE_MAP_HOOKS(IoFile)
ORVANE_DEFINE_MAP_HOOKS(IoHandle)
ORVANE_DEFINE_MAP_HOOKS(IoOperationType)
ORVANE_DEFINE_MAP_HOOKS(FileIoContext)
ORVANE_DEFINE_MAP_HOOKS(LocationGroup)
ORVANE_DEFINE_MAP_HOOKS(LocationGroupContext)
ORVANE_DEFINE_MAP_HOOKS(Counter)
ORVANE_DEFINE_MAP_HOOKS(CounterContext)
ORVANE_DEFINE_MAP_HOOKS(MarkerDefinition)
ORVANE_DEFINE_MAP_HOOKS(MarkerOccurrence)
ORVANE_DEFINE_MAP_HOOKS(MarkerContext)
ORVANE_DEFINE_MAP_HOOKS(SourceCodeLocation)
ORVANE_DEFINE_MAP_HOOKS(SourceCodeLocationContext)
ORVANE_DEFINE_MAP_HOOKS(Attribute)
ORVANE_DEFINE_MAP_HOOKS(AttributeContext)
ORVANE_DEFINE_MAP_HOOKS(EventCounts)

} // namespace Ctp::Context

namespace Stp {

ORVANE_DEFINE_MAP_HOOKS(TraceContext)

} // namespace Stp
