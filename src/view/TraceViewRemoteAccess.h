#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

class RemoteAccess;
class TraceDb;
class TraceView;

// How remote control reaches one trace view: the view, the number remote
// control knows it by and the view's trace, which it never keeps alive.
// Telling remote control that the session is closed is its last act.
class TraceViewRemoteAccess : public QObject {
public:
    TraceViewRemoteAccess(TraceView* view, uint sessionId, std::weak_ptr<TraceDb> traceDb);
    ~TraceViewRemoteAccess() override;
    TraceViewRemoteAccess(const TraceViewRemoteAccess&) = delete;
    TraceViewRemoteAccess& operator=(const TraceViewRemoteAccess&) = delete;

    TraceView* view() const { return m_view; }
    // The session lives on in another view (a reopen): this one's end no
    // longer closes it.
    void handOver() { m_handedOver = true; }
    uint sessionId() const { return m_sessionId; }
    // Null once the trace is gone.
    std::shared_ptr<TraceDb> traceDb() const { return m_traceDb.lock(); }

    // Answers remote control's questions about this session and carries
    // out its requests; signals for other sessions are ignored.
    void connectHooks(RemoteAccess* remote);
    // The trace's properties as labelled lines.
    static QStringList traceProperties(const TraceDb& trace);

private:
    void activate();
    void appendDisplayIdentifiers(QStringList& list) const;
    void displayTitle(const QString& displayId, QString& name) const;
    void closeView();
    void openNewDisplay(const QString& displayName);
    void appendProcessIds(QList<uint>& list, bool notFiltered) const;
    void processName(QString& name, uint processId) const;
    void closeDisplay(const QString& displayId);
    void timePeriod(QList<double>& period, uint format) const;

    QPointer<TraceView> m_view;
    uint m_sessionId;
    std::weak_ptr<TraceDb> m_traceDb;
    bool m_handedOver = false;
};
