#pragma once

#include <QByteArray>
#include <QString>

// The two built-in settings files for colour-blind users: colour scales and
// function group colours that stay distinguishable with red-green (mode 2)
// or blue-yellow (mode 3) blindness. The function colours come as a schema
// of their own, made current, so that applying a preset and going back
// leaves the user's own schemas as they were.
namespace ColorBlindnessPresets {

inline constexpr int normalVision = 1;
inline constexpr int redGreen = 2;
inline constexpr int blueYellow = 3;

// The name of the preset's function colour schema; empty for other modes.
QString schemaName(int mode);
// The preset as settings-file bytes; empty for a mode without a preset.
QByteArray settingsFile(int mode);

} // namespace ColorBlindnessPresets
