#pragma once

class DisplaySettings;

// What the trace settings need of a display plug-in: its layout kind and
// the settings object the display owns. The display framework's plug-ins
// implement it; the trace settings own none of them.
class DisplaySettingsProvider {
public:
    // The layout kind of the zoom display, which the settings always save.
    static constexpr int zoomLayoutKind = 2;

    virtual ~DisplaySettingsProvider() = default;

    virtual int layoutKind() const = 0;
    // Lives as long as the display; never null.
    virtual DisplaySettings* settings() const = 0;
};
