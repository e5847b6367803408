#pragma once

#include "shared/trace/TraceDbImpl.h"

#include "settings/TimeRange.h"

#include <QAbstractSocket>
#include <QObject>
#include <QPoint>
#include <QString>

#include <cstddef>
#include <memory>
#include <vector>

class QUndoStack;

// The handle through which views, displays and dialogs refer to one open
// trace; held by std::shared_ptr. It owns the trace's implementation,
// relays its signals under fixed names and is the meeting point of the
// signals the timeline widgets send each other. GUI thread only.
class TraceDb : public QObject {
    Q_OBJECT

public:
    // A freshly opened trace; undoStack is the view's and may be null.
    TraceDb(ApplicationSettings& applicationSettings, std::vector<DisplaySettingsProvider*> plugins,
        QUndoStack* undoStack, QueryCache* cache = nullptr,
        std::shared_ptr<TransactionalServerConnection> connection = {});
    // A copy of source on its connection, for a cloned view (comparison
    // false) or one trace of a comparison; its settings are filled from the
    // source's once built. Only a copy relays zoomChanged.
    TraceDb(const TraceDb& source, QUndoStack* undoStack, bool comparison);
    ~TraceDb() override;

    TraceDbImpl* impl() const { return m_impl.get(); }
    QUndoStack* undoStack() const { return m_undoStack; }
    const ContextData& context() const { return m_impl->context(); }
    // A default configuration before there is a connection.
    ServerConfiguration serverConfiguration() const;

    // Loads the events the effective general settings choose.
    void loadEvents();
    // Undoable for a compared trace; moves the visible window of another.
    void setTimeOffset(double offset);
    void alignTracesByDate() { m_impl->alignTracesByDate(); }

    void registerView(BaseViewInterface* view) { m_impl->registerView(view); }

    // Locations that a display's choice of process or filter covers: the
    // current filter's (-1), filter k's (-2 - k; the current filter's when
    // there is no such filter) or the single location (>= 0; empty when it
    // is not loaded). A filter covers the selected locations within its
    // processes.
    CompressedSet<int> processSelectionFor(int locationOrFilterId) const;
    // A display's stored choice of process, by name, back to its id: hint
    // when its name still matches, -1 for an empty name, else the first
    // filter, then the first location of that name, else -1.
    int locationOrFilterIdForName(const QString& name, int hint) const;
    void unregisterView(BaseViewInterface* view) { m_impl->unregisterView(view); }

signals:
    void socketDisconnected();
    void socketError(QAbstractSocket::SocketError socketError);
    void traceLoadingStarted();
    void traceLoadingStopped();
    void loadingStateUpdate(QString statusString, int percentage, double time, int errorCode);
    void zoomChanged(TimeRange zoom);
    void timeOffsetChanged();
    void loadingCanceled(bool success);
    void processSelectionChanged();
    void processSelectionRemoved();
    void capabilityCheckSucceeded();
    void capabilityCheckFailed();
    void numberOfRequestsChanged(std::size_t count);
    void openTraceErrorWarningDialog(QString fileName, int errorType, QString message);
    void traceFileLoadingFailed();
    // Emitted on the handle by the timeline widgets, never by the handle.
    void drawTimelineZoom(double start, double end, bool ruler);
    void drawTimelineSpaceLine(int position);
    void showMarkerPosition(QPoint pos);
    void enableMarkerSpots();
    void clearTimelineOverlayWidget();
    // Relayed from the implementation: an invocation profile for the other
    // traces of a comparison (TraceDbImpl::alignOtherTraces).
    void alignTraces(QString process, double time, QMap<QString, double> profile);

private:
    void connectSignals();

    QUndoStack* m_undoStack;
    std::unique_ptr<TraceDbImpl> m_impl;
};

// The event mode of a request: 1 events, 2 samples, 0 for anything else.
int toRequestEventMode(int mode);
// A display's event mode (0: follow the trace) on a trace (may be null): a
// trace that holds only events or only samples forces its kind.
int effectiveEventMode(int displayMode, const TraceDb* trace);
