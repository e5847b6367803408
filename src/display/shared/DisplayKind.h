#pragma once

#include <QIcon>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

class DisplaySettings;
class DisplayWidget;

// What a display kind answers through the plug-in interface without an
// object of its own: its title, number, placement and icon.
struct DisplayKind {
    // The display's class name: identifies the kind and is the context of
    // its translated title.
    const char* className;
    // Untranslated.
    const char* title;
    int number;
    int layoutKind;
    int placement;
    std::pair<float, float> relativeSize;
    bool unique;
    bool regular;
    // An icon of the desktop's icon theme, then the bundled files for a
    // light and a dark palette (the dark one may be empty).
    const char* themeIcon;
    const char* lightIconFile;
    const char* darkIconFile;

    QString translatedTitle() const;
    // The theme's icon, else the bundled file for the current palette, else
    // a badge with the title's initials; built once per file and palette.
    QIcon icon() const;
};

// How a display of one kind is made: its settings, and its main widget on
// those settings. A kind whose widget is not available has no widget
// factory and cannot be created.
struct DisplayFactory {
    std::function<std::unique_ptr<DisplaySettings>()> settings;
    // The widget is returned without parent; the display takes it over.
    std::function<DisplayWidget*(DisplaySettings&)> widget;
};
