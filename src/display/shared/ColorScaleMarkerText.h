#pragma once

#include <QString>

// The text of a colour scale marker's value. Kept apart from the scale:
// the formatting header's time-mode names clash with the trace settings'.
QString colorScaleMarkerText(double value);
