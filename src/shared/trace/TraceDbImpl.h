#pragma once

#include "shared/TraceSession.h"

#include "query/AlignTraceQuery.h"

#include "settings/FileBasedSettings.h"
#include "settings/TimeRange.h"
#include "settings/TraceSettings.h"

#include <QBrush>
#include <QDialog>
#include <QMap>
#include <QPointer>
#include <QTimer>
#include <QVariant>

#include <deque>
#include <memory>
#include <utility>
#include <vector>

class ApplicationSettings;
class BaseViewInterface;
class DisplaySettingsProvider;
class QueryCache;
class TraceDb;
class TraceDisplayInterface;
class QWidget;

// The model of one open trace behind its handle TraceDb: a trace session
// that also keeps what the views and displays of the trace share: the zoom
// window, the trace's settings, the process filters, the label column width,
// the background colour and the views that show the trace, to which trace
// changes are offered and whose displays they are broadcast to. GUI thread
// only; reached only through TraceDb.
class TraceDbImpl : public TraceSession {
    Q_OBJECT

public:
    // Trace change codes.
    enum ChangeCode : int {
        ZoomSettled = 0,
        ZoomInProgress = 1,
        LabelLayoutChanged = 2,
        LabelWidthSet = 3,
        MarkerSelection = 4,
        ItemInformation = 5,
        CustomMarkersChanged = 7,
        ComparisonChange = 9,
        BackgroundColor = 14,
        EventModeChanged = 15,
        FunctionGroupsChanged = 16,
    };
    static constexpr int settleIntervalMs = 1000;

    // A freshly opened trace; the plug-ins stand for the display kinds of
    // the trace's settings and must outlive it, as must the application
    // settings and the cache (which may be null).
    TraceDbImpl(TraceDb* owner, ApplicationSettings& applicationSettings, std::vector<DisplaySettingsProvider*> plugins,
        QueryCache* cache, std::shared_ptr<TransactionalServerConnection> connection);
    // A copy of another trace on the same connection, for a cloned view or
    // a comparison; its settings start at their defaults.
    TraceDbImpl(TraceDb* owner, const TraceDbImpl& source, bool comparison);
    ~TraceDbImpl() override;

    void connectSignals();

    TraceDb* traceDb() const { return m_traceDb; }
    bool isComparison() const { return m_comparison; }
    // The number under which the remote control knows the session showing
    // the trace; a copy of the trace keeps its source's.
    quint32 sessionNumber() const { return m_sessionNumber; }
    void setSessionNumber(quint32 number) { m_sessionNumber = number; }
    ApplicationSettings& applicationSettings() const { return *m_applicationSettings; }
    const std::vector<DisplaySettingsProvider*>& plugins() const { return m_plugins; }

    // The trace's context, whose range and offset the trace model moves.
    ContextData& mutableContext() { return contextForUpdate(); }

    // Zoom: kept inside the trace's range with its span where it fits.
    const TimeRange& zoom() const { return m_zoom; }
    void setZoom(double start, double end);
    // (start, end) moved into the context's range with its span kept where
    // it fits, else cut to the range.
    static TimeRange clampedZoom(const ContextData& context, double start, double end);

    // Settings: the comparison's shared ones when set, else the trace's own.
    TraceSettings& traceSettings() { return m_traceSettings; }
    TraceSettings& effectiveSettings() { return m_sharedTraceSettings ? *m_sharedTraceSettings : m_traceSettings; }
    void setSharedTraceSettings(TraceSettings* settings) { m_sharedTraceSettings = settings; }
    FileBasedSettings& fileBasedSettings() { return m_fileBasedSettings; }
    TransactionManager& transactionManager() { return m_transactionManager; }
    QPointer<QDialog>& customMetricsDialog() { return m_customMetricsDialog; }

    const QBrush& backgroundBrush() const { return m_backgroundBrush; }
    // Stores the colour and tells the views and displays (change code 14).
    void setBackgroundBrush(const QBrush& brush);

    // Process filters: entry 0 admits every location of the trace.
    const std::vector<std::unique_ptr<ProcessFilter>>& processFilters() const { return m_processFilters; }
    void appendProcessFilter(std::unique_ptr<ProcessFilter> filter);
    int currentProcessFilterIndex() const { return m_currentProcessFilter; }
    // Null when there is no filter.
    const ProcessFilter* currentProcessFilter() const;
    // An index outside the list is refused; a change emits
    // processSelectionChanged.
    bool setCurrentProcessFilter(int index);
    void resetProcessFilters();
    // Evaluates the active filter of every filter kind in the effective
    // settings for this trace: the process filters become the trace's list
    // (entry 0 stays every location) with the active one current, the
    // function filter is registered with the server, and the message, I/O
    // and collective selections are kept by their settings for the
    // displays.
    void restoreFilterSelections();
    // The name of a display's choice of process or filter: the current
    // filter's (-1) or filter k's (-2 - k), "Unknown Process Filter" when
    // there is none; a location's name, "Process" for an unknown location.
    QString locationOrFilterName(int locationOrFilterId) const;

    // Label column of the timelines.
    int labelWidth() const { return m_labelWidth; }
    int labelMargin() const { return m_labelMargin; }
    int userLabelWidth() const { return m_userLabelWidth; }
    int displaysLabelWidth() const { return m_displaysLabelWidth; }
    int scrollBarExtent() const { return m_scrollBarExtent; }

    // Views showing the trace; each registers once and unregisters before
    // it is destroyed, also while a change is being delivered.
    void registerView(BaseViewInterface* view);
    void unregisterView(BaseViewInterface* view);
    const std::vector<BaseViewInterface*>& registeredViews() const { return m_registeredViews; }

    // Offers a change to the views, then queues it and broadcasts it to
    // every display, one change at a time in the order raised; a change
    // raised while one is delivered waits for it. The answer of the view
    // that took the change over, else 0.
    int notifyDisplays(int code, const QVariant& value, bool offerToViews = true);
    // The display whose widget is widget or its nearest ancestor.
    TraceDisplayInterface* displayAt(QWidget* widget) const;
    bool isSettleTimerActive() const { return m_settleTimer && m_settleTimer->isActive(); }

    // Time offsets and compared traces.
    void setTimeOffset(double offset);
    const std::vector<std::shared_ptr<TraceDb>>* comparedTraces() const;
    void alignTracesByDate();

    // Alignment of compared traces at a function invocation: this trace is
    // the reference; location is one of its locations and time a displayed
    // time (ticks). The invocation profile there goes out through
    // alignOtherTraces once the server answered.
    void alignTraces(int location, double time);

    // Function regrouping: applies a colour schema's regrouping (see
    // stateregrouping::regroup) to the trace's functions and tells every
    // display (change code 16). Without arguments the effective settings'
    // current schema is applied.
    void regroupStates(const QStringList& groupNames, const QHash<QString, QHash<QString, QString>>& schema);
    void regroupStates();

public slots:
    // Shifts this trace so that the moment its location of the given name
    // reached profile is shown at time (seconds, as displayed). A failed
    // reply, or one that gives no finite time, leaves the trace as it was.
    void alignTracesSlot(const QString& locationName, double time, const QMap<QString, double>& profile);

signals:
    // An invocation profile for the other compared traces: the location's
    // name, the profile's time in seconds as displayed, and the counts by
    // function name.
    void alignOtherTraces(QString process, double time, QMap<QString, double> profile);

signals:
    void zoomChanged(TimeRange zoom);
    void timeOffsetChanged();
    void processSelectionChanged();
    void processSelectionRemoved();

private slots:
    void applyContext();
    void checkFinishedSlot();
    void colorBlindnessChangedSlot();

private:
    void estimateLabelWidth();
    void stripTemplateArguments();
    void dispatchPendingChanges();
    // True when any of the label column values changed.
    bool recomputeLabelWidth();
    void broadcast(int code, const QVariant& value);
    void storeZoom(const TimeRange& zoom);

    TraceDb* m_traceDb;
    ApplicationSettings* m_applicationSettings;
    std::vector<DisplaySettingsProvider*> m_plugins;
    bool m_comparison = false;
    quint32 m_sessionNumber = 0;
    std::vector<BaseViewInterface*> m_registeredViews;
    TimeRange m_zoom;
    int m_labelWidth = 0;
    int m_displaysLabelWidth = 0;
    int m_labelMargin = 0;
    int m_scrollBarExtent = 0;
    int m_userLabelWidth = 0;
    std::deque<std::pair<int, QVariant>> m_pendingChanges;
    bool m_dispatching = false;
    std::unique_ptr<QTimer> m_settleTimer;
    TraceSettings m_traceSettings;
    TraceSettings* m_sharedTraceSettings = nullptr;
    QBrush m_backgroundBrush { Qt::white };
    std::vector<std::unique_ptr<ProcessFilter>> m_processFilters;
    int m_currentProcessFilter = 0;
    FileBasedSettings m_fileBasedSettings;
    QPointer<QDialog> m_customMetricsDialog;
    TransactionManager m_transactionManager { TransactionManager::KeepPending };

    // Alignment at a function invocation.
    void referenceAlignReplied(const AlignTraceData& reply);
    void followerAlignReplied(const AlignTraceData& reply);
    // Broadcasts a reply's counts as a profile of its location at time.
    void emitAlignProfile(const AlignTraceData& reply, double time);
    double m_alignmentTime = 0.0;
    // Declared last: destroyed first, cancelling pending alignments before
    // anything their handlers would touch is gone.
    std::unique_ptr<AlignTraceQueryManager> m_alignQueryManager { std::make_unique<AlignTraceQueryManager>(
        [this](TransactionManager* manager) { registerTransactionManager(manager); }) };
};
