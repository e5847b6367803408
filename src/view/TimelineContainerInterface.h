#pragma once

#include <QMap>
#include <QString>
#include <QVariantHash>

class DisplayLayout;
class DisplayPluginInterface;
class LayoutSettings;
class TraceSettings;
struct DisplayLayoutRestoreContext;

// What a trace view needs of its timeline container beyond the plug-in
// interface: the container stacks the view's timeline displays in a layout
// tree of its own under one time axis. The view makes the container from
// the prototype registered as "TimelineContainerDisplay" and finds this
// interface on the made display.
class TimelineContainerInterface {
public:
    virtual ~TimelineContainerInterface() = default;

    // Given once, right after the container is made: the layout settings of
    // the view's trace, which keep the container's state.
    virtual void setLayoutSettings(LayoutSettings* settings) = 0;
    // The tree of the timeline displays; lives as long as the container.
    virtual DisplayLayout& containerLayout() = 0;
    // The container's arrangement, kept when its window is saved, and
    // rebuilt from such a state right after the container was made; the
    // tables give the stored display settings and the prototypes of the
    // displays the tree holds.
    virtual QVariantHash saveContainerState() const = 0;
    virtual void restoreContainerState(const QVariantHash& state, const DisplayLayoutRestoreContext& tables) = 0;
    // A timeline display was put into or taken out of the tree.
    virtual void displayAttached() = 0;
    virtual void displayDetached() = 0;
};

// The container interface of a display, or null.
TimelineContainerInterface* timelineContainerOf(DisplayPluginInterface* display);
// The first time axis among the displays of a container's leaves; null when
// display is no container or holds none.
DisplayPluginInterface* containerTimeAxis(DisplayPluginInterface* display);
// The tables a stored layout is rebuilt with: the trace's stored display
// settings (none without settings) and one prototype per class name, the
// container's own left out: it is made by a maker of its own.
DisplayLayoutRestoreContext layoutRestoreTables(
    const QMap<QString, DisplayPluginInterface*>& prototypes, TraceSettings* settings);
