#pragma once

#include "view/ViewHost.h"

#include "settings/LoadedTraceInfo.h"
#include "shared/QueryCache.h"
#include "shared/ServerConnection.h"

#include <QByteArray>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class ApplicationSettings;
class DisplayPluginInterface;
struct PendingFileTypeQuery;
class QAction;
class QMenu;
class QMenuBar;
class QCloseEvent;
class QDialog;
class QTimer;
class TraceDb;
class TransactionalServerConnection;
class VersionCheck;
class ViewWindow;
class WaitingForServerConnection;

// The application's central object, built once and never shown. Every
// window the user sees (views and top-level dialogs) registers here; the
// program ends when the last of them has gone, unless the open dialog is to
// come back. Quitting always runs through closeApplication. GUI thread only.
class MainWindow : public QMainWindow, public ViewHost {
    Q_OBJECT
public:
    // Makes the open dialog on a page (0 the recent traces), for a parent
    // window or none. The main window registers and shows it.
    using OpenDialogFactory = std::function<QWidget*(int page, QWidget* parent)>;
    // Makes a comparison view with its number; the main window registers
    // and shows it.
    using CompareViewFactory = std::function<ViewWindow*(
        std::vector<std::shared_ptr<TraceDb>> traces, QString sessionFile, QByteArray settings, quint32 number)>;
    // The question whether to save the changed trace settings of the views,
    // not yet shown, or null when there is nothing to ask. It must report
    // QDialog::finished whatever the answer.
    using SaveSettingsQuestion = std::function<QDialog*(const QList<QPointer<ViewWindow>>& views)>;

    // Replaces, and deletes, a main window built before.
    explicit MainWindow(ApplicationSettings& settings);
    ~MainWindow() override;

    // The one main window, or null before it is built and after it is gone.
    static MainWindow* instance();

    void setOpenDialogFactory(OpenDialogFactory factory) { m_openDialogFactory = std::move(factory); }
    void setCompareViewFactory(CompareViewFactory factory) { m_compareViewFactory = std::move(factory); }
    void setSaveSettingsQuestion(SaveSettingsQuestion question) { m_saveSettingsQuestion = std::move(question); }

    QObject* hostObject() override { return this; }
    ApplicationSettings& applicationSettings() const override { return *m_settings; }
    QueryCache& queryCache() override { return m_queryCache; }

    // Registers a view once and watches its destruction; a trace view is
    // detached from any parent window. Showing it is the caller's affair.
    void addView(ViewWindow* view) override;
    // The number of the next trace or comparison view. One counter for both,
    // so that no two views ever share a number (remote control names
    // sessions and displays by it); the first is 1.
    quint32 takeViewNumber() override { return ++m_viewCounter; }
    // Drops destroyed windows from the registry; true when nothing is left.
    bool pruneClosedWindows();

    // One prototype of every display kind, in a fixed order; views make
    // their displays from them.
    const std::vector<DisplayPluginInterface*>& displayPrototypes() const override { return m_displayPrototypes; }
    // The translated names of the displays a remote-control client may open,
    // in the order of their numbers, for the remote-control object.
    const QStringList& remoteDisplayNames() const { return m_remoteDisplayNames; }

    const QList<QPointer<ViewWindow>>& views() const override { return m_views; }
    QDialog* askToSaveTraceSettings(const QList<QPointer<ViewWindow>>& views) override
    {
        return m_saveSettingsQuestion ? m_saveSettingsQuestion(views) : nullptr;
    }
    const std::list<QPointer<QWidget>>& openWidgets() const { return m_openWidgets; }

    // The menus every top-level window builds into its own menu bar.

    // A trace to open, as a recent trace menu or remote control asks for it.
    struct TraceOpenRequest {
        // A time range of the trace, in seconds or in ticks.
        struct Subset {
            double start = 0;
            double end = 0;
            bool inSeconds = true;
        };
        LoadedTraceInfo trace;
        bool mustBeTrace = false;
        // None for the whole trace.
        std::optional<Subset> subset;
    };
    // Opens a trace and returns the number of the view it made (0 for none).
    // Filled by the trace opening code; without it nothing is opened.
    using TraceOpener = std::function<quint32(const TraceOpenRequest& request)>;
    // Shows the application-wide preferences for a parent window or none.
    // Filled by the preferences dialog's code; without it nothing is shown.
    using PreferencesOpener = std::function<void(QWidget* parent)>;

    // Where the user manual is, or empty for none; asked whenever a Help
    // menu is built. Unset, the installed or source tree's manual is used.
    using ManualLookup = std::function<QString()>;

    // Makes the trace view of a trace on a connection, numbered sessionId,
    // and has it open the trace; the main window registers and shows it.
    using TraceViewMaker = std::function<ViewWindow*(
        std::shared_ptr<TransactionalServerConnection> connection, quint32 sessionId, const LoadedTraceInfo& info)>;

    // Takes the place of the main window's own opening of traces.
    void setTraceOpener(TraceOpener opener) { m_traceOpener = std::move(opener); }
    void setTraceViewMaker(TraceViewMaker maker) { m_traceViewMaker = std::move(maker); }
    // Asks for user and password when a server wants a login. Unset, a
    // modal dialog asks.
    void setCredentialsPrompt(ServerConnection::CredentialsPrompt prompt) { m_credentialsPrompt = std::move(prompt); }
    bool canOpenTraces() const { return m_traceOpener || m_traceViewMaker; }
    // Through the trace opener, or the main window's own opening; the
    // number of the view made at once, or 0.
    quint32 openTraceRequest(const TraceOpenRequest& request);

    // Opening a location. Each returns the trace view made at once, or null
    // when none was (nothing to open, a message shown, or the server is
    // first asked what the file is). A location from outside (command line,
    // recent list, remote control) is checked before anything reads it.

    // A trace on the server the information names (none: the internal one).
    ViewWindow* openTrace(LoadedTraceInfo info, bool mustBeTrace = false);
    // A trace view at once for trace files, for traces the caller vouches for
    // and on servers that cannot tell file types; else the server is asked
    // behind a waiting window with Stop.
    ViewWindow* loadTraceFile(std::shared_ptr<TransactionalServerConnection> connection, const QString& path,
        bool loadPartially, bool mustBeTrace);
    // A local file, or a folder's one trace file, on the internal server.
    ViewWindow* localFileOpen(QString file, bool mustBeTrace = false);
    // "host:port:path" on that server, else a local path.
    ViewWindow* openRemoteTraceLocation(QString location, bool mustBeTrace = false);
    // Opens the locations one after another, 500 ms apart; with nothing
    // left on screen at the end, the open dialog comes.
    void openTraces(QStringList tracesToOpen);
    void setManualLookup(ManualLookup lookup) { m_manualLookup = std::move(lookup); }
    void setPreferencesOpener(PreferencesOpener opener) { m_preferencesOpener = std::move(opener); }

    // Appends a separator unless the menu is empty or already ends in one.
    static void addSeparatorIfNeeded(const QPointer<QMenu>& menu);
    // "&Open...", "Open Remote..." and the "Open Recent" submenu, which is
    // returned and kept filled from the recent trace list.
    QPointer<QMenu> addOpenActions(QMenu* menu) override;
    // The recent traces (at most twelve), "More..." and "Clear List".
    void fillRecentMenu(const QPointer<QMenu>& menu);
    // "&Preferences..." calling action; null when the menu is gone.
    QPointer<QAction> addPreferencesAction(const QPointer<QMenu>& menu, std::function<void()> action) override;
    void addQuitAction(const QPointer<QMenu>& menu) override;
    // The "&Tools" menu of a window showing the trace, or none.
    QMenu* addToolsMenu(QMenuBar* menuBar, TraceDb* trace = nullptr) override;
    // The window's own submenu and action, if any, then one entry per open
    // view and "Close &All". The menu is available only while views exist.
    void fillWindowMenu(const QPointer<QMenu>& menu, const QPointer<QMenu>& submenu = {},
        const QPointer<QAction>& action = {}) override;
    // What's new, the update check, the manual when there is one, About.
    void addHelpMenu(QMenu* menu) override;

    VersionCheck* versionCheck() const;

public slots:
    void updateWindowMenus() override;
    void addCompareViewSlot(
        std::vector<std::shared_ptr<TraceDb>> traces = {}, QString sessionFile = {}, QByteArray settings = {});
    void registerOpenWidget(QWidget* widget);
    void activateSubWindow(ViewWindow* view) const;
    // Null when no open dialog can be made.
    QPointer<QWidget> showOpenTraceDialog(int page = 0, QWidget* parent = nullptr);

    // One question about unsaved trace settings, then every window closes
    // and the program ends.
    void closeApplication(bool sentFromDockMenu = false);
    void refreshRecentMenus();
    void clearRecentListSlot();
    void viewPreferences(QWidget* parent = nullptr) override;
    // Opens the manual named by the data of the action that sent the signal.
    void showManual();
    void helpAbout();
    void whatsNew();
    // The release notes, once after an update.
    void openWhatsNewOnVersion();

private slots:
    void closeWindow();
    void removeView(ViewWindow* view);
    void removeOpenDialog(QWidget* widget);
    void closeAllSubWindows(std::function<void()> allClosedCallback = {});
    void forceCloseAllViews();
    void closeAllOpenDialogs();
    bool remoteAccessCloseApplicationSlot();
    void remoteAccessLoadLocalTraceSlot(QString absolutePath, uint& traceId);
    void remoteAccessLoadLocalTraceSubsetSlot(
        QString absolutePath, QString start, QString end, QString numberFormat, uint& traceId);
    void remoteAccessLoadRemoteTraceSlot(QString fileName, QString serverName, uint portNumber, uint& traceId);
    void remoteAccessLoadRemoteTraceSubsetSlot(QString fileName, QString serverName, uint portNumber, QString start,
        QString end, QString numberFormat, uint& traceId);
    void closeDefaultOpenDialog() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void registerDisplays();
    void stopLastViewTimer();
    void connectRemoteControl();
    // The Window menus of the registered windows that are not views.
    void updateOwnedWindowMenus();
    void makeVersionCheck();
    // Opens a trace for remote control and names the view made, or 0.
    void openForRemoteControl(const TraceOpenRequest& request, uint& traceId);
    // Tells why a location was not opened, in a message box of its own, and
    // makes sure something stays on screen to come back to.
    void showOpenMessage(int icon, const QString& title, const QString& text);
    // A local file with its partial-loading flag, checked first.
    ViewWindow* openLocalFile(const QString& file, bool loadPartially, bool mustBeTrace);
    // Whether a trace view can be made; says so when not.
    bool canMakeTraceView(const QString& path);
    ViewWindow* makeTraceView(
        std::shared_ptr<TransactionalServerConnection> connection, const QString& path, bool loadPartially);
    void askFileType(
        std::shared_ptr<TransactionalServerConnection> connection, const QString& path, bool loadPartially);
    void fileTypeAnswered(const std::weak_ptr<TransactionalServerConnection>& connection, const QString& path,
        bool loadPartially, const QPointer<WaitingForServerConnection>& waiting, const QString& fileType,
        const QString& failure);
    void fileTypeFailed(const QPointer<WaitingForServerConnection>& waiting, const QString& title, const QString& text);

    QList<QPointer<ViewWindow>> m_views;
    std::list<QPointer<QWidget>> m_openWidgets;
    // The open dialogs among the open widgets.
    QList<QPointer<QWidget>> m_openDialogs;
    // The question of a close-all still waiting for its answer.
    QPointer<QDialog> m_saveSettingsDialog;
    // Released after the views that use them.
    std::vector<std::unique_ptr<DisplayPluginInterface>> m_ownedPrototypes;
    std::vector<DisplayPluginInterface*> m_displayPrototypes;
    QStringList m_remoteDisplayNames;
    ApplicationSettings* m_settings;
    QueryCache m_queryCache;
    // Shows the open dialog on the turn of the event loop after the last view
    // has gone; gone itself once the application is closing.
    QPointer<QTimer> m_lastViewTimer;
    quint32 m_viewCounter = 0;
    OpenDialogFactory m_openDialogFactory;
    CompareViewFactory m_compareViewFactory;
    SaveSettingsQuestion m_saveSettingsQuestion;
    TraceOpener m_traceOpener;
    TraceViewMaker m_traceViewMaker;
    ServerConnection::CredentialsPrompt m_credentialsPrompt;
    // The file-type questions in flight, each released with its window.
    std::unordered_map<const PendingFileTypeQuery*, std::unique_ptr<PendingFileTypeQuery>> m_pendingFileTypeQueries;
    PreferencesOpener m_preferencesOpener;
    ManualLookup m_manualLookup;
    QPointer<VersionCheck> m_versionCheck;
    // Every Open Recent submenu made by addOpenActions.
    QList<QPointer<QMenu>> m_recentMenus;
};
