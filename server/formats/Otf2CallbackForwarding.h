#pragma once

// OTF2 callbacks that run a frame of the reader's Otf2Data (the callbacks'
// user data) around one handler. The callback's field types are deduced from
// the library's callback type it is converted to, so that one line registers
// a record. A handler is an Otf2Data member function or a function taking
// Otf2Data& first; events pass (location, time, attribute list, fields...),
// definitions only their fields. forward has one overload for the merged
// reader and one for the per-location reader, whose callbacks also pass the
// event's position; the callback type picks the overload.

#include "formats/Otf2Data.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace otf2callbacks {

inline Otf2Data& dataOf(void* userData)
{
    return *static_cast<Otf2Data*>(userData);
}

template <std::size_t N> struct RecordName {
    char text[N];
    constexpr RecordName(const char (&name)[N]) { std::copy_n(name, N, text); }
};

// Which locations' records reach the handler: virtual locations record only
// metrics.
enum class From { RealLocations, AnyLocation };

// Handler of records that pass their frame and add nothing.
inline constexpr auto passOnly = [](auto&&...) { return OTF2_CALLBACK_SUCCESS; };

template <RecordName Name, auto Handler, From from = From::RealLocations, typename... Fields>
OTF2_CallbackCode forward(
    OTF2_LocationRef location, OTF2_TimeStamp time, void* userData, OTF2_AttributeList* attributes, Fields... fields)
{
    Otf2Data& data = dataOf(userData);
    return data.eventCallback(
        Name.text, location, time,
        [&](Otf2Data::LocationS& state, double t) {
            return std::invoke(Handler, data, state, t, attributes, fields...);
        },
        from == From::AnyLocation);
}

template <RecordName Name, auto Handler, From from = From::RealLocations, typename... Fields>
OTF2_CallbackCode forward(OTF2_LocationRef location, OTF2_TimeStamp time, std::uint64_t, void* userData,
    OTF2_AttributeList* attributes, Fields... fields)
{
    return forward<Name, Handler, from, Fields...>(location, time, userData, attributes, fields...);
}

// A snapshot record has the effect of the event it copies, read at that
// event's own time; the snapshot time plays no part.
template <RecordName Name, auto Handler, From from = From::RealLocations, typename... Fields>
OTF2_CallbackCode replay(OTF2_LocationRef location, OTF2_TimeStamp, void* userData, OTF2_AttributeList* attributes,
    OTF2_TimeStamp eventTime, Fields... fields)
{
    return forward<Name, Handler, from, Fields...>(location, eventTime, userData, attributes, fields...);
}

template <RecordName Name, auto Handler, typename... Fields> OTF2_CallbackCode define(void* userData, Fields... fields)
{
    Otf2Data& data = dataOf(userData);
    return data.definitionCallback(Name.text, [&] { return std::invoke(Handler, data, fields...); });
}

} // namespace otf2callbacks
