#pragma once

#include "display/shared/DisplayKind.h"
#include "display/shared/DisplayPluginInterface.h"

#include <QString>

#include <map>
#include <memory>
#include <vector>

// Every display kind of the program with its constants, and the factories
// that make displays of the kinds whose main widgets exist. The main window
// builds one prototype of every kind from it; views create their displays
// from the prototypes. A display library makes its kind creatable by
// installing its factory (settings and main widget) under its class name.
class DisplayCatalogue {
public:
    // In the order of their numbers; the unlisted kinds last.
    static const std::vector<DisplayKind>& kinds();
    // Null for an unknown class name.
    static const DisplayKind* kind(const QString& className);

    // Throws std::invalid_argument for a class name that is no kind.
    void setFactory(const QString& className, DisplayFactory factory);
    bool canCreate(const QString& className) const;

    // One prototype of every kind, in the order of kinds(): settings of its
    // own, no widget, no trace.
    std::vector<std::unique_ptr<DisplayPluginInterface>> createPrototypes() const;

private:
    std::map<QString, std::shared_ptr<const DisplayFactory>> m_factories;
};
