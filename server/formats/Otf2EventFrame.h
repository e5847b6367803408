#pragma once

#include "formats/Otf2Data.h"

// The OTF2 callback of an event record whose handler takes the record's
// fields as they come: the event frame around the Otf2Data member Handler,
// under the record name Name. The fields are deduced from the callback type
// the library's setter expects.
template <const char* Name, auto Handler, typename... Fields>
OTF2_CallbackCode otf2EventCallback(
    OTF2_LocationRef location, OTF2_TimeStamp time, void* userData, OTF2_AttributeList* attributes, Fields... fields)
{
    Otf2Data& data = *static_cast<Otf2Data*>(userData);
    return data.eventCallback(Name, location, time,
        [&](Otf2Data::LocationS& state, double at) { return (data.*Handler)(state, at, attributes, fields...); });
}
