#pragma once

#include <QColor>
#include <QMetaType>

#include <map>

// Stops of a colour gradient: position in percent of the gradient's range
// (normally 0 to 100) to the stop's colour, ascending.
using ColorGradient = std::map<int, QColor>;

Q_DECLARE_METATYPE(ColorGradient)
