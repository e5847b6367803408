#pragma once

#include "settings/ColorGradient.h"

// The gradients that the colour scale editor offers by number. Number 5
// ("Custom") is the user's own gradient and has no entry.
namespace gradientpresets {

inline constexpr int defaultPreset = 0;
inline constexpr int customPreset = 5;

const std::map<int, ColorGradient>& colorGradientPresets();

} // namespace gradientpresets
