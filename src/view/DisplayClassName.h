#pragma once

#include <QString>

class DisplayPluginInterface;

// The class name that identifies a display's kind in layouts and saved
// states: the catalogue's name of the kind for a catalogued display, else
// the display object's meta-object class name. Empty for null.
QString displayClassName(DisplayPluginInterface* display);
