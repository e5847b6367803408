#pragma once

#include "view/BaseView.h"
#include "view/DisplayLayoutItemPosition.h"

#include "query/SessionQueries.h"

#include <QKeySequence>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QUndoStack>
#include <QVariantList>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

struct DisplayLayoutRestoreContext;
class ContextData;
class ContextViewInterface;
class DisplayLayout;
class DisplayLayoutBaseLeaf;
class DisplayLayoutItem;
class QAction;
class QIcon;
class QProgressBar;
class QToolBar;
class QToolButton;
class SingleDisplayView;
class TimelineContainerInterface;

// The base of the windows that show traces: the trace view and the
// comparison view. It keeps the view's displays together: the undo stack,
// the layout tree of the chart area, the timeline container, the context
// view, the display actions of the Chart menu and the displays tool bar, the
// unique displays with their actions, the windows of undocked displays, the
// tool-bar toggles and the actions that carry a trace's colour.
class BaseTraceView : public BaseView {
    Q_OBJECT

public:
    // Makes the content of the filter dialog for a trace, opened at a tab.
    using FilterContentFactory = std::function<QWidget*(const QPointer<TraceDb>& trace, int tab)>;

    // The tool tip of a display action whose display has nothing to show.
    static const char* const noEventsToolTip;

    BaseTraceView(
        ViewHost* host, std::vector<DisplayPluginInterface*> prototypes, ApplicationSettings* applicationSettings);
    ~BaseTraceView() override;

    // Fills the File menu.
    virtual void addFileActions(const QPointer<QMenu>& fileMenu) = 0;
    // Fills the Trace menu.
    virtual void addTraceActions() = 0;
    // Fills the Trace menu of a window of an undocked display with entries
    // that act on this view; nothing by default.
    virtual void addTraceMenuActions(const QPointer<QMenu>& traceMenu) { (void)traceMenu; }
    // The view's trace; a comparison view's first trace.
    virtual std::shared_ptr<TraceDb> traceDb() const = 0;
    // The view's session number in remote control.
    virtual uint sessionId() const = 0;
    // The window set-up of a newly undocked display's window: connects it,
    // hands it to the main window and shows it. Subclasses do their part
    // first.
    virtual void prepareSingleDisplayView(SingleDisplayView* window);

    QSet<DisplayPluginInterface*> displays() const override;
    void updateWindowMenu() override;

    // The action of a display plug-in in the Chart menu and the displays
    // tool bar, ordered by menu priority; null for a null prototype.
    QPointer<QAction> createDisplayAction(DisplayPluginInterface* prototype, const ContextData* context);
    // Separators between the groups of display actions, once all exist.
    void insertDisplaySeparators();
    // Shows the context view when forced, when the trace's settings open it
    // automatically or when it is open already; false when it is not shown.
    bool showContextView(bool force);
    void showTraceInformation();
    // The Toolbars menu's entry that shows and hides the tool bar.
    void addToolBarToggle(QToolBar* toolBar, const QIcon& icon);
    // Gives the action a square of the trace's background colour.
    void setTraceActionIcon(QPointer<TraceDb> trace, QPointer<QAction> action);
    // Opens the filter dialog of the trace at a tab, or raises the open one.
    void openFilterDialog(QWidget* parent, QPointer<TraceDb> trace, int tab);
    void setFilterContentFactory(FilterContentFactory factory) { m_filterContentFactory = std::move(factory); }

    // The saved states of the live windows of undocked displays, for the
    // layout settings.
    QVariantList saveSingleDisplayStates() const;
    // Replaces the windows of undocked displays by windows rebuilt from
    // saved states; redocked, their displays go where the layout puts them.
    void restoreSingleDisplayStates(const QVariantList& states);

    QUndoStack* undoStack() const;
    DisplayLayout* displayLayout() const { return m_displayLayout; }
    // Null until the first timeline display is placed, and after it closed.
    DisplayPluginInterface* timelineContainer() const;
    DisplayPluginInterface* contextView() const;
    const QMap<QObject*, QAction*>& uniqueDisplayActions() const { return m_uniqueDisplayActions; }
    // The live windows of undocked displays, by window address.
    QList<SingleDisplayView*> undockedWindows() const;
    QProgressBar* pendingTransactionsBar() const;
    QWidget* filterDialog() const { return m_filterDialog; }

    // Clears and fills a Trace menu for the window's traces: the trace's
    // information, the global event mode and the filter dialogs. Nothing
    // when the menu is gone.
    void addTraceActions(const QPointer<QMenu>& menu, const std::vector<std::shared_ptr<TraceDb>>& traces);
    // One entry for one trace, enabled while the trace is loaded; for
    // several traces a sub-menu with an always enabled entry per trace.
    // run gets the chosen trace if it still exists.
    void addTraceAction(const std::vector<std::shared_ptr<TraceDb>>& traces, const QPointer<QMenu>& menu,
        const QString& text, const QIcon& icon, const std::function<void(TraceDb*)>& run,
        const QKeySequence& shortcut = {});
    // The event-mode tool button on the Charts tool bar; none when the open
    // reply is given and the trace lacks events or samples.
    void addEventModeButton(const OpenTraceData* openTraceData);
    // Checks the entry of the current event mode in the first action group
    // below the owner.
    void syncEventModeActions(const QPointer<QObject>& owner);
    void updateEventModeButton();
    QToolButton* eventModeButton() const;

public slots:
    void openDisplay(DisplayPluginInterface* display, TraceDb* traceDb,
        const QList<DisplayLayoutItemPosition>& positionStack) override;
    // Places a display: a chart display into the layout tree, a timeline
    // display into the timeline container, which is made on first use and
    // always gets a time axis. Other kinds get the trace and status bar
    // only.
    void addDisplay(
        DisplayPluginInterface* display, TraceDb* traceDb, const QList<DisplayLayoutItemPosition>& positionStack = {});
    // Opens a display for a triggered action of the prototype display: a
    // new instance, or shows or hides a unique display. Returns the display
    // shown, or null.
    virtual DisplayPluginInterface* openDisplayAction(
        DisplayPluginInterface* display, bool show, QAction* action, TraceDb* traceDb);
    // Deletes the display of the sending leaf or display window; the context
    // view is only let go.
    void closeDisplay();
    // Closes a display wherever it is shown; false when it is nowhere.
    bool closeUniqueDisplay(DisplayPluginInterface* display);
    void uniqueDisplayAttached();
    void uniqueDisplayDetached();
    void uniqueDisplayDeleted();
    void connectUniqueDisplaySignals(QObject* object);
    // Moves the sending leaf's display into a window of its own.
    void undockLeaf(const QList<DisplayLayoutItemPosition>& posStack);
    // Puts the sending window's display back where it was undocked from.
    virtual void redockSingleDisplayView();
    // The status bar's count of a trace's pending transactions.
    void updatePendingTransactions(std::size_t numberOfPendingTransactions);
    // Reacts to a triggered display action.
    virtual void showDisplay(const QPointer<QAction>& action) = 0;

protected:
    // The view's side of its destruction, called first by the subclass's
    // destructor while the trace still exists: closes the undocked windows
    // (deleting their displays, the context view excepted), deletes the
    // tool-bar displays, the layout tree with its displays, the timeline
    // container and the context view.
    void tearDownDisplays();
    // The menu bar: File, Edit, Chart, Trace, Window, the main window's
    // tools and Help, with the File, Edit and Trace entries filled.
    void setupMenuBar();
    // The displays tool bar, with its entry in the Toolbars menu.
    void addDisplaysToolBar();
    // What restoring a stored layout needs: the stored display settings of
    // the trace, one prototype per class and the timeline container's maker.
    DisplayLayoutRestoreContext layoutRestoreContext(TraceDb* traceDb);
    // Takes over the displays of a layout just rebuilt from a stored state:
    // gives them the trace and status bar, registers them, makes a restored
    // context view or timeline container the view's own, checks the actions
    // of unique displays, connects the leaves and closes those left empty,
    // and hands the leaves the movable flag again.
    void adoptRestoredDisplays(std::vector<std::unique_ptr<DisplayPluginInterface>> restored, TraceDb* traceDb);
    // The displays a restore rebuilds outside the layout tree: the
    // undocked windows' displays get the trace, reach the context view and
    // are registered with the trace settings like those in the tree; the
    // context view is registered even when it is not shown; the tool-bar
    // displays take the stored settings of their kind by storage name.
    void adoptDisplaysOutsideLayout(TraceDb* traceDb);
    // Marks the layout settings of the view's trace changed.
    void markLayoutModified();

    QPointer<QUndoStack> m_undoStack;
    // The chart area's layout tree; made by the subclass's window set-up,
    // deleted by tearDownDisplays.
    DisplayLayout* m_displayLayout = nullptr;
    // The holder of the timeline displays, made with the first of them.
    QPointer<QObject> m_timelineContainer;
    // The view's own context view; none when no such display is registered.
    QPointer<QObject> m_contextView;
    // Receives the same display actions as the Chart menu.
    QToolBar* m_displaysToolBar = nullptr;
    // The checkable action of every unique display, by the display's object.
    QMap<QObject*, QAction*> m_uniqueDisplayActions;
    // Displays whose widget lives in a tool bar instead of the layout; the
    // view owns them and tearDownDisplays deletes them.
    QList<DisplayPluginInterface*> m_toolBarDisplays;
    // The Toolbars menu's entry of each tool bar.
    QMap<QToolBar*, QAction*> m_toolBarToggles;
    // Handed on to a clone of the view.
    bool m_copiedToClone = false;
    // Set while geometry or a layout is restored: moves and resizes are not
    // recorded then.
    bool m_restoring = false;
    QPointer<QProgressBar> m_pendingTransactionsBar;
    QPointer<QWidget> m_filterDialog;
    // Null until addEventModeButton makes it.
    QPointer<QToolButton> m_eventModeButton;
    // The actions that carry a trace's colour square.
    std::vector<std::pair<QPointer<TraceDb>, QPointer<QAction>>> m_traceActionIcons;

private:
    // A window of an undocked display and where the display stood.
    struct UndockedWindow {
        QPointer<SingleDisplayView> window;
        QList<DisplayLayoutItemPosition> positionStack;
    };

    // False when the display found no place.
    bool placeDisplay(
        DisplayPluginInterface* display, TraceDb* traceDb, const QList<DisplayLayoutItemPosition>& positionStack);
    bool placeTimelineDisplay(DisplayPluginInterface* display, const QList<DisplayLayoutItemPosition>& positionStack);
    // Makes the timeline container and places it in the chart area; false
    // when no container can be made.
    bool makeTimelineContainer();
    // A docked time axis for the timelines, unless one exists.
    void addTimeAxis(TraceDb* traceDb);
    void attachLeaf(DisplayLayoutItem* item, DisplayLayoutBaseLeaf* leaf, DisplayPluginInterface* display);
    TimelineContainerInterface* containerInterface() const;
    ContextViewInterface* contextViewInterface() const;
    void registerWithTrace(DisplayPluginInterface* display, TraceDb* traceDb);
    void restoreFromTrace(DisplayPluginInterface* display, TraceDb* traceDb);
    void announceDisplay(DisplayPluginInterface* display);
    void onToolBarToggleTriggered();
    void onToolBarVisibilityChanged(bool visible);

    // Keyed by window address; an entry goes with its window.
    std::map<const SingleDisplayView*, UndockedWindow> m_undockedWindows;
    // The pending transactions each trace reported last.
    std::unordered_map<TraceDb*, std::size_t> m_pendingTransactions;
    FilterContentFactory m_filterContentFactory;
    bool m_addingTimeAxis = false;
};
