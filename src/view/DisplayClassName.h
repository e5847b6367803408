#pragma once

#include <QString>

class DisplayPluginInterface;

// The class name a display is known by in saved layouts and lookups: the
// kind's name for a catalogued display, else the class of its object. Empty
// for null.
QString displayClassName(DisplayPluginInterface* display);
