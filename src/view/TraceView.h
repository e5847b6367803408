#pragma once

#include "view/BaseTraceView.h"
#include "view/PartialLoadingDialog.h"
#include "view/RequestedTimeRange.h"

#include "settings/LoadedTraceInfo.h"
#include "settings/TraceSettings.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QVariantHash>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class LayoutSettings;
class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;
class TraceViewRemoteAccess;
class TransactionalServerConnection;
class ZoomMainWidget;

// The document window of one opened trace. It owns the trace's model with
// its session, settings and transaction managers, and the object remote
// control reaches it through. It connects to the server, opens the trace,
// applies the trace's settings between reading the definitions and loading
// the events, shows the progress with a way to stop, and registers the
// display plug-ins once the events are there.
class TraceView : public BaseTraceView {
    Q_OBJECT

public:
    // settings must not be null. sessionId is the number remote control
    // knows the view by; preferences are settings bytes that replace the
    // trace's settings file (a reload).
    TraceView(ViewHost* host, std::shared_ptr<TransactionalServerConnection> connection,
        std::vector<DisplayPluginInterface*> plugins, ApplicationSettings* settings, uint sessionId,
        QByteArray preferences = {});
    ~TraceView() override;

    QSize sizeHint() const override;
    bool isTraceView() const override { return true; }
    TraceSettings* traceSettings() const override;
    void saveSettings() override;
    void addFileActions(const QPointer<QMenu>& fileMenu) override;
    void addTraceActions() override;
    void addTraceMenuActions(const QPointer<QMenu>& traceMenu) override;
    std::shared_ptr<TraceDb> traceDb() const override { return m_traceDb; }
    uint sessionId() const override;

    // Sets "Trace View" and the trace's location as the title.
    void updateTitle();

    // While the events load: the status bar's progress bar and "Stop && Show".
    QProgressBar* progressBar() const { return m_progressBar; }
    QPushButton* stopAndShowButton() const { return m_stopAndShowButton; }
    bool isConnected() const { return m_connected; }
    bool eventsRequested() const { return m_eventsRequested; }
    bool settingsApplied() const { return m_settingsApplied; }
    PartialLoadingDialog* subsetDialog() const { return m_subsetDialog; }
    // Loads only this part of the trace, as far as it lies within the trace
    // (else the whole trace). Throws std::invalid_argument once the trace
    // has been loaded.
    void setRequestedTimeRange(const RequestedTimeRange& range);
    const std::optional<RequestedTimeRange>& requestedTimeRange() const { return m_requestedTimeRange; }
    // The display plug-ins the chart menu offers for the loaded trace, in
    // menu order; empty until loading finished.
    const std::vector<DisplayPluginInterface*>& chartPlugins() const { return m_chartPlugins; }
    // Both kinds of event data the global event mode chooses between.
    bool traceHoldsEventsAndSamples() const;

    // The message for a trace settings error code.
    static QString settingsErrorText(int code);
    // The plug-ins offered in the chart menu, sorted by menu priority
    // (stable); those with a priority outside -100..9999 other than 10000
    // are logged and left out, as are the summary timelines when the
    // server lacks their feature.
    static std::vector<DisplayPluginInterface*> chartPluginsFor(
        const std::vector<DisplayPluginInterface*>& plugins, bool summaryTimelinesSupported);

public slots:
    void openTrace(const LoadedTraceInfo& loadedTraceInfo);
    void restoredSlot();
    void cancelLoading();
    void saveLayoutSettings();
    void showDisplay(const QPointer<QAction>& action) override;

signals:
    void updateChartMenu();
    void reloadTrace(
        QString server, int port, QString filename, QString description, bool loadPartially, QByteArray preferences);
    // Percent; -1 when loading failed or the trace is empty.
    void loadingStateChanged(int percentage);

protected:
    // Asks about unsaved settings of a loaded trace first, and waits for a
    // save under way.
    void closeEvent(QCloseEvent* event) override;
    // A palette change repaints the trace's background and the display icons.
    bool event(QEvent* event) override;

private slots:
    void viewPreferences();
    // The File menu's Reopen: a new view opens the trace again with this
    // view's settings and remote-control session; this view closes.
    void reloadTraceSlot();
    // The File menu's Clone: a second view of the loaded trace with a copy
    // of this view's settings and layout.
    void cloneTraceViewSlot();
    // The File menu's Export Preferences: the layout is stored first, so
    // that the file holds the arrangement as it is.
    void exportPreferencesSlot();
    void socketConnected();
    void closeSlot();
    void socketError(QAbstractSocket::SocketError socketError);
    void openTraceErrorWarningDialog(QString fileName, int errorType, QString message);
    void loadingStateUpdate(QString statusString, int percentage, double time, int errorCode);
    void finishLoading();
    void downloadAndApplyTraceSettings();
    void applyTraceSettings();
    void traceSettingSavedSlot(TraceSettings::SaveState saveState);
    void loadingCanceled(bool success);
    void shutdownServerSlot();

private:
    // A clone of source: the same connection and loaded trace, copies of its
    // settings, the same remote-control session.
    explicit TraceView(const TraceView& source);
    void setupWindow();
    // The chart area: the layout tree of the trace's layout settings.
    void setupDisplayLayout();
    // Rebuilds the layout from a stored state; false, with the tree kept,
    // when the state is refused.
    bool restoreDisplayLayout(const QVariantHash& state, QString* problem);
    // The overview strip above the displays while the trace loads.
    void addLoadingPreview();
    void updateLoadingProgress(int percentage, double time);
    void removeLoadingControls();
    void registerDisplays();
    void addConnectedLabel();
    void applyWindowGeometry();
    void restoreLayout();
    void openSubsetDialog();
    // The requested range in ticks of the trace; none for the whole trace.
    std::optional<TimeRange> requestedTicks() const;
    void closeConfirmed();
    // A critical box with one Ok button that does not block the caller;
    // without a parent it outlives this window.
    QPointer<QMessageBox> showCritical(const QString& title, const QString& text, bool outliveView = false);

    std::shared_ptr<TraceDb> m_traceDb;
    QProgressBar* m_progressBar = nullptr;
    // The overview strip of the loading trace; shown once the trace has a
    // thumbnail to draw.
    ZoomMainWidget* m_loadingPreview = nullptr;
    QPushButton* m_stopAndShowButton = nullptr;
    QString m_fileName;
    QByteArray m_preferences;
    bool m_connected = false;
    LayoutSettings* m_layoutSettings = nullptr;
    bool m_settingsApplied = false;
    bool m_geometryApplied = false;
    bool m_loadPartially = false;
    bool m_showPartialLoadingDialog = false;
    std::pair<double, double> m_partialTimeRange { -1.0, -1.0 };
    bool m_settingsStepFlag = false;
    bool m_eventsRequested = false;
    QVariantHash m_partialGeneralSettings;
    // Asked for by remote control; none loads the whole trace.
    std::optional<RequestedTimeRange> m_requestedTimeRange;
    QLabel* m_connectedLabel = nullptr;
    // Set by the first socket error: the view is closing.
    bool m_connectionFailed = false;
    std::unique_ptr<TraceViewRemoteAccess> m_remoteAccess;
    // Holds the loading preview above the display layout's frame.
    QWidget* m_centralArea = nullptr;
    std::vector<DisplayPluginInterface*> m_chartPlugins;
    // "Open Subset" while the subset of a partial load is chosen.
    QPointer<PartialLoadingDialog> m_subsetDialog;
    // A refused stored layout is reported once per view.
    bool m_layoutProblemShown = false;
};
