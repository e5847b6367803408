#pragma once

#include "query/SessionQueries.h"
#include "query/StandardDataQuery.h"
#include "query/TransactionManager.h"
#include "query/context/ContextData.h"
#include "query/context/ContextDataQuery.h"
#include "shared/ServerConfiguration.h"
#include "shared/TransactionalServerConnection.h"

#include "utils/CompressedSet.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <cstddef>
#include <memory>

class QueryCache;
class ServerConnection;

// A selection of locations: the chosen ones within a base set.
struct ProcessFilter {
    CompressedSet<int> selection;
    CompressedSet<int> base;
    QString name;
};

using AbortLoadQuery = StandardDataQuery<Ctp::ABORT_LOAD, void, void, false>;
using ShutdownQuery = StandardDataQuery<Ctp::SHUTDOWN, void, void, false>;

// The client's session for one trace on one server: connects, opens the
// trace, loads its events while polling the progress, fetches the context
// and closes, aborts or shuts the server down on request. Every step is
// reported by a signal. GUI thread only.
class TraceSession : public QObject,
                     public AbortLoadQuery::Receiver,
                     public ContextDataQuery::Receiver,
                     public ProgressQuery::Receiver {
    Q_OBJECT

public:
    // The open, load, close and shutdown replies.
    class Receiver : public OpenTraceQuery::Receiver,
                     public LoadEventsQuery::Receiver,
                     public CloseTraceQuery::Receiver,
                     public ShutdownQuery::Receiver {
    public:
        explicit Receiver(TraceSession* session);
        void receive(OpenTraceData&& data) override;
        void receive(LoadEventsData&& data) override;
        void receive(CloseTraceData&&) override { }
        void receive(ShutdownQuery::Data&&) override { }

    private:
        TraceSession* m_session;
    };

    // Time between a progress reply and the next progress request.
    static constexpr int progressIntervalMs = 300;

    // cache may be null; it must outlive the session. connection may be
    // empty (connectToServer() makes one) and should have been started.
    explicit TraceSession(QueryCache* cache, std::shared_ptr<TransactionalServerConnection> connection = {});
    ~TraceSession() override;

    // 0, or the ConnectionStatus value when no transport could be built.
    int connectToServer(const ServerConfiguration& configuration);
    // Gives a display's manager the session's connection, now or once there
    // is one.
    void registerTransactionManager(TransactionManager* manager);

    void openTrace(const QString& fileName, bool loadPartially);
    void loadEvents(double start, double stop, bool timeRangeGiven, const ProcessFilter& locations,
        CompressedSet<int>&& stateFilter, CompressedSet<int>&& counterFilter, bool loadMessages, bool loadIOEvents,
        bool loadCollectiveOperations);
    void abortLoad();
    // Closes the trace on the server when this session is the connection's
    // only owner; hands the connection back in any case.
    std::shared_ptr<TransactionalServerConnection> closeTrace();
    void shutdownServer();

    const CapabilityData& capabilities() const;
    const std::shared_ptr<ServerConnection>& serverConnection() const { return m_serverConnection; }
    const std::shared_ptr<TransactionalServerConnection>& connection() const { return m_connection; }
    QString traceLocation() const;
    const QString& fileName() const { return m_fileName; }
    bool isTraceLoaded() const { return m_traceLoaded; }
    void setTraceTimeRange(double start, double stop);

    const ContextData& context() const { return m_context; }
    const OpenTraceData& openReply() const { return m_openReply; }
    const ProcessFilter& locationSelection() const { return *m_locationSelection; }
    const QSet<int>& groupsWithLoadedLocations() const { return m_groupsWithLoadedLocations; }
    bool isPollingProgress() const { return m_polling; }

    bool isLocationLoaded(int location) const;
    bool groupHasLoadedLocation(int group) const;

    static const char* timeModeName(int mode);

signals:
    void authenticationCanceled();
    void socketDisconnected();
    void socketError(QAbstractSocket::SocketError socketError);
    void traceLoadingStarted();
    void traceLoadingStopped();
    void loadingStateUpdate(QString statusString, int percentage, double time, int errorCode);
    void loadingCanceled(bool success);
    void capabilityCheckSucceeded();
    void capabilityCheckFailed();
    void openTraceErrorWarningDialog(QString fileName, int errorType, QString message);
    void traceFileLoadingFailed();
    void contextAvailable();
    void numberOfRequestsChanged(std::size_t numberOfRequests);
    // The transport failed or the server closed it (bare-socket connections
    // have no socketError of their own).
    void connectionFailed(QString message);

public slots:
    void socketDisconnectedSlot();
    void requestProgress();

protected:
    // A session on the source's connection and trace: its context, open
    // reply and location selection, without its pending work. Closing the
    // trace is left to the last session on the connection.
    TraceSession(const TraceSession& source);
    // The trace model moves the context's range and offset.
    ContextData& contextForUpdate() { return m_context; }

private:
    void sendCloseTrace();
    void setUpTransactionManager();
    void receive(AbortLoadQuery::Data&& data) override;
    void receive(ContextData&& data) override;
    void receive(ProgressQuery::Data&& data) override;

    void attachConnection();
    void traceReplyReceived(const StandardQueryData<Ctp::OpenTrace::ServerReply>& data, bool loadReply);
    void startPolling();
    void resetLocationSelection();
    void restoreLoadedLocations();
    void submit(std::unique_ptr<BaseQuery> query);

    ContextData m_context;
    std::unique_ptr<Receiver> m_receiver;
    QueryCache* m_cache;
    QList<QPointer<TransactionManager>> m_pendingManagers;
    QString m_fileName;
    std::shared_ptr<TransactionalServerConnection> m_connection;
    std::shared_ptr<ServerConnection> m_serverConnection; // when connectToServer() built it
    bool m_traceLoaded = false;
    bool m_eventsLoadedWithOpen = false;
    bool m_timeRangeGiven = true;
    OpenTraceData m_openReply;
    double m_timeRangeStart = 0.0;
    double m_timeRangeStop = 0.0;
    double m_lastProgressTime = 0.0;
    // Set by abortLoad() for the load running then; cleared by each new
    // open or load and once the following context has been cut.
    bool m_abortRequested = false;
    // Whether progress is polled: from an open or load until its reply.
    bool m_polling = false;
    std::unique_ptr<ProcessFilter> m_locationSelection;
    QSet<int> m_groupsWithLoadedLocations;
    QByteArray m_loadedLocations;
    QTimer m_progressTimer;
    TransactionManager m_transactionManager { TransactionManager::KeepPending };
};
