#pragma once

#include <QList>
#include <QPointer>
#include <QtGlobal>

#include <functional>
#include <vector>

class ApplicationSettings;
class DisplayPluginInterface;
class QAction;
class QDialog;
class QMenu;
class QMenuBar;
class QObject;
class QWidget;
class QueryCache;
class TraceDb;
class ViewWindow;

// What a document window needs of the main window that keeps it: the shared
// services, the registry of windows and the menu entries every window
// repeats. The main window implements it; views hold it guarded through
// hostObject(), since a view may outlive the main window while closing.
class ViewHost {
public:
    virtual ~ViewHost();

    // The main window itself: guard pointers to it and connect to it by it.
    virtual QObject* hostObject() = 0;

    virtual ApplicationSettings& applicationSettings() const = 0;
    // Shared by every trace session of the program.
    virtual QueryCache& queryCache() = 0;
    // One prototype of every display kind, in the main window's fixed order.
    virtual const std::vector<DisplayPluginInterface*>& displayPrototypes() const = 0;

    // The registered document windows; destroyed ones are null.
    virtual const QList<QPointer<ViewWindow>>& views() const = 0;
    // Registers a window once: its closeMe closes it, its destruction
    // unregisters it, and the Window menus are rebuilt.
    virtual void addView(ViewWindow* view) = 0;
    // The number of the next trace or comparison view; the first is 1.
    virtual quint32 takeViewNumber() = 0;
    // Rebuilds the Window menus of every registered window.
    virtual void updateWindowMenus() = 0;

    // "&Open...", "Open Remote..." and "Open Recent", which is returned.
    virtual QPointer<QMenu> addOpenActions(QMenu* menu) = 0;
    // "&Preferences..." running the action; null when the menu is gone.
    virtual QPointer<QAction> addPreferencesAction(const QPointer<QMenu>& menu, std::function<void()> action) = 0;
    virtual void addQuitAction(const QPointer<QMenu>& menu) = 0;
    // The "&Tools" menu of a window showing the trace, or none.
    virtual QMenu* addToolsMenu(QMenuBar* menuBar, TraceDb* trace) = 0;
    // The window's own submenu and action, if any, then one entry per open
    // view and "Close &All"; nothing when the menu is gone.
    virtual void fillWindowMenu(
        const QPointer<QMenu>& menu, const QPointer<QMenu>& submenu, const QPointer<QAction>& action)
        = 0;
    virtual void addHelpMenu(QMenu* menu) = 0;
    // The application-wide preferences, for a parent window or none.
    virtual void viewPreferences(QWidget* parent) = 0;
    // The open dialog on a page (0 the default one), for a parent or none;
    // null when none could be shown.
    virtual QPointer<QWidget> showOpenTraceDialog(int page, QWidget* parent) = 0;
    // The question whether the changed trace settings of the views are to
    // be saved before they close, neither shown nor owned; null when none
    // has unsaved settings. Accepted once answered (saved or not).
    virtual QDialog* askToSaveTraceSettings(const QList<QPointer<ViewWindow>>& views) = 0;

protected:
    ViewHost() = default;
    ViewHost(const ViewHost&) = default;
    ViewHost& operator=(const ViewHost&) = default;
};
