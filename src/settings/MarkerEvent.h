#pragma once

#include <QString>

#include <cstdint>

// One marker: a note at a point or span of time on a process (or globally),
// of one marker kind.
struct MarkerEvent {
    double time = 0.0;
    std::int32_t process = 0;
    // The marker kind's id.
    std::int32_t marker = 0;
    QString description;
    // 0 for a point in time.
    double duration = 0.0;
    // Made by the user rather than read from the trace.
    bool isCustom = false;
    // For a custom event its position in the list of custom events.
    std::int32_t id = 0;

    bool operator==(const MarkerEvent& other) const = default;
};
