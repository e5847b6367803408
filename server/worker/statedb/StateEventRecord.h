#pragma once

#include <cstdint>
#include <unordered_map>

// Attribute id to value, as the readers pass them with an event.
using AttributeMap = std::unordered_map<std::int32_t, double>;

// One state event as a reader passes it to the state database.
struct StateEventRecord {
    std::int32_t location = 0;
    // Timer ticks; the tree form writes back the time it recorded.
    double time = 0.0;
    // Stack form: function id. Tree form: calling-context id.
    std::int32_t state = 0;
    // Stack form: source-code location of an enter, -1 for none.
    // Tree form: the lowest byte is the event kind (2 enter, 3 leave).
    std::int32_t detail = -1;
    AttributeMap attributes;
};

// Attributes that arrive after their event was recorded.
struct EventAttributesRecord {
    std::int32_t location = 0;
    // The index the database returned when it recorded the event.
    std::uint64_t eventIndex = 0;
    AttributeMap attributes;
};
