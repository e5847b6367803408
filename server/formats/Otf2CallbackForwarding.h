#pragma once

// One OTF2 event callback per record kind that runs the event frame around
// an Otf2Data handler taking (location, time, attribute list, fields...).
// The callback's field types are the record's own, so that the function
// converts to the library's callback type.

#include "formats/Otf2Data.h"

#include <algorithm>
#include <cstddef>

namespace otf2events {

template <std::size_t N> struct RecordName {
    char text[N];
    constexpr RecordName(const char (&name)[N]) { std::copy_n(name, N, text); }
};

template <RecordName Name, auto Handler, typename... Fields>
OTF2_CallbackCode forward(
    OTF2_LocationRef location, OTF2_TimeStamp time, void* userData, OTF2_AttributeList* attributes, Fields... fields)
{
    Otf2Data& data = *static_cast<Otf2Data*>(userData);
    return data.eventCallback(Name.text, location, time,
        [&](Otf2Data::LocationS& state, double t) { return (data.*Handler)(state, t, attributes, fields...); });
}

} // namespace otf2events
