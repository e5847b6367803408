#pragma once

// Which records the displays show. ApplyGlobal is only a display's own
// choice: follow the trace-wide mode. The trace's general settings name it
// GeneralSettings::EventMode.
enum class EventMode : int {
    ApplyGlobal = 0,
    Events = 1,
    Samples = 2,
    Both = 3,
};
