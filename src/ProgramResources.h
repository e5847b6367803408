#pragma once

#include <QIcon>
#include <QString>

// Makes the program's compiled-in resources (release notes, attributions,
// icons) reachable under ":/". The resources live in a static library, whose
// initialiser the linker would otherwise drop. Safe to call repeatedly.
void registerProgramResources();

// The icon of an action: the desktop theme's icon of that name, else the
// bundled ":/icons/menus/<name>.svg" for the few names no theme has.
QIcon actionIcon(const QString& themeName);

// The program's own icon, from the installed theme or the bundled copy.
QIcon programIcon();
