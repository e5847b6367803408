#pragma once

#include <QHash>
#include <QString>
#include <QVariantHash>

#include <functional>
#include <memory>

class DisplayPluginInterface;

// What rebuilding a display layout from a stored state needs besides the
// state: the stored settings of the displays by identifier, one prototype
// per display class, and the maker of the timeline container, which
// rebuilds its own inner layout from its part of the state.
struct DisplayLayoutRestoreContext {
    QHash<QString, QVariantHash> displaySettings;
    QHash<QString, DisplayPluginInterface*> prototypes;
    // Unset while no timeline container exists: its leaves are then skipped.
    std::function<std::unique_ptr<DisplayPluginInterface>(const QVariantHash& containerState)> makeTimelineContainer;
};
