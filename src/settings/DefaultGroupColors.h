#pragma once

#include <QColor>
#include <QString>

#include <map>

// The colours that well-known function groups start with in a colour
// schema. Names are matched exactly; other groups take a colour from
// their name.
namespace groupcolors {

// Shared by every I/O group.
QColor ioGroupColor();

// Group name to colour, ordered by name.
const std::map<QString, QColor>& defaultGroupColors();

} // namespace groupcolors
