#pragma once

#include "view/BaseView.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QUndoStack>

#include <memory>
#include <utility>
#include <vector>

class ContextData;
class DisplayLayout;
class QAction;
class QProgressBar;
class QToolBar;

// The base of the windows that show traces: the trace view and the
// comparison view. It keeps the view's displays together: the undo stack,
// the layout tree of the chart area, the timeline container, the context
// view, the display actions of the Chart menu and the displays tool bar, the
// unique displays with their actions, the tool-bar toggles and the actions
// that carry a trace's colour.
class BaseTraceView : public BaseView {
    Q_OBJECT

public:
    BaseTraceView(
        ViewHost* host, std::vector<DisplayPluginInterface*> prototypes, ApplicationSettings* applicationSettings);
    ~BaseTraceView() override;

    // Fills the File menu.
    virtual void addFileActions(const QPointer<QMenu>& fileMenu) = 0;
    // Fills the Trace menu.
    virtual void addTraceActions() = 0;
    // The view's trace; a comparison view's first trace.
    virtual std::shared_ptr<TraceDb> traceDb() const = 0;
    // The view's session number in remote control.
    virtual uint sessionId() const = 0;

    void openDisplay(DisplayPluginInterface* display, TraceDb* traceDb,
        const QList<DisplayLayoutItemPosition>& positionStack) override;
    QSet<DisplayPluginInterface*> displays() const override;
    void updateWindowMenu() override;

    QUndoStack* undoStack() const { return m_undoStack; }

public slots:
    // Reacts to a triggered display action.
    virtual void showDisplay(const QPointer<QAction>& action) = 0;

protected:
    QPointer<QUndoStack> m_undoStack;
    // The chart area's layout tree; made by the subclass's window set-up and
    // deleted by its destructor.
    DisplayLayout* m_displayLayout = nullptr;
    // The holder of the timeline displays, made with the first of them.
    QPointer<QObject> m_timelineContainer;
    // The view's own context view; none when no such display is registered.
    QPointer<QObject> m_contextView;
    // Receives the same display actions as the Chart menu.
    QToolBar* m_displaysToolBar = nullptr;
    // The checkable action of every unique display, by the display's object.
    QMap<QObject*, QAction*> m_uniqueDisplayActions;
    // Displays whose widget lives in a tool bar instead of the layout.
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
    // The actions that carry a trace's colour square.
    std::vector<std::pair<QPointer<TraceDb>, QPointer<QAction>>> m_traceActionIcons;
};
