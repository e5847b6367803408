#include "shared/TraceSession.h"

#include "shared/ContextTrees.h"
#include "shared/ServerConnection.h"

#include "query/context/GraphWalk.h"

#include <QDataStream>
#include <QIODevice>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

constexpr int genericErrorType = 18;

int reportedErrorType(int type)
{
    return type == 0 ? genericErrorType : type;
}

QByteArray serialiseLocations(const CompressedSet<int>& locations)
{
    const std::vector<int> ranges = locations.toTupleList();
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << static_cast<qint32>(ranges.size());
    for (const int value : ranges)
        stream << static_cast<qint32>(value);
    return bytes;
}

} // namespace

TraceSession::Receiver::Receiver(TraceSession* session)
    : m_session(session)
{
}

void TraceSession::Receiver::receive(OpenTraceData&& data)
{
    m_session->traceReplyReceived(data, false);
}

void TraceSession::Receiver::receive(LoadEventsData&& data)
{
    m_session->traceReplyReceived(data, true);
}

TraceSession::TraceSession(QueryCache* cache, std::shared_ptr<TransactionalServerConnection> connection)
    : m_receiver(std::make_unique<Receiver>(this))
    , m_cache(cache)
    , m_connection(std::move(connection))
    , m_locationSelection(std::make_unique<ProcessFilter>())
{
    setUpTransactionManager();
    resetLocationSelection();
    attachConnection();
}

TraceSession::TraceSession(const TraceSession& source)
    : QObject()
    , AbortLoadQuery::Receiver()
    , ContextDataQuery::Receiver()
    , ProgressQuery::Receiver()
    , m_context(source.m_context)
    , m_receiver(std::make_unique<Receiver>(this))
    , m_cache(source.m_cache)
    , m_fileName(source.m_fileName)
    , m_connection(source.m_connection)
    , m_serverConnection(source.m_serverConnection)
    , m_traceLoaded(source.m_traceLoaded)
    , m_eventsLoadedWithOpen(source.m_eventsLoadedWithOpen)
    , m_timeRangeGiven(source.m_timeRangeGiven)
    , m_openReply(source.m_openReply)
    , m_timeRangeStart(source.m_timeRangeStart)
    , m_timeRangeStop(source.m_timeRangeStop)
    , m_locationSelection(std::make_unique<ProcessFilter>(*source.m_locationSelection))
    , m_groupsWithLoadedLocations(source.m_groupsWithLoadedLocations)
    , m_loadedLocations(source.m_loadedLocations)
{
    setUpTransactionManager();
    attachConnection();
}

void TraceSession::setUpTransactionManager()
{
    AbortLoadQuery::Receiver::setTransactionManager(&m_transactionManager);
    ContextDataQuery::Receiver::setTransactionManager(&m_transactionManager);
    ProgressQuery::Receiver::setTransactionManager(&m_transactionManager);
    m_receiver->OpenTraceQuery::Receiver::setTransactionManager(&m_transactionManager);
    m_receiver->LoadEventsQuery::Receiver::setTransactionManager(&m_transactionManager);
    m_receiver->CloseTraceQuery::Receiver::setTransactionManager(&m_transactionManager);
    m_receiver->ShutdownQuery::Receiver::setTransactionManager(&m_transactionManager);
    m_progressTimer.setSingleShot(true);
    m_progressTimer.setInterval(progressIntervalMs);
    connect(&m_progressTimer, &QTimer::timeout, this, &TraceSession::requestProgress);
}

TraceSession::~TraceSession()
{
    m_progressTimer.stop();
    sendCloseTrace();
    m_traceLoaded = false;
}

void TraceSession::sendCloseTrace()
{
    // The close must outlive the session: it goes past the session's
    // manager (whose end cancels what it holds, and with it a close the
    // server has not run yet) and has no receiver. A connection shared with
    // another session keeps its trace.
    if (m_connection && m_traceLoaded && m_connection.use_count() < 2) {
        Transaction transaction;
        transaction.addQuery(std::make_unique<CloseTraceQuery>(nullptr));
        m_connection->send(std::move(transaction));
    }
}

void TraceSession::attachConnection()
{
    if (!m_connection)
        return;
    TransactionalServerConnection* connection = m_connection.get();
    connect(connection, &TransactionalServerConnection::ready, this, &TraceSession::capabilityCheckSucceeded);
    connect(
        connection, &TransactionalServerConnection::capabilityCheckFailed, this, &TraceSession::capabilityCheckFailed);
    connect(connection, &TransactionalServerConnection::numberOfRequestsChanged, this,
        &TraceSession::numberOfRequestsChanged);
    connect(connection, &TransactionalServerConnection::connectionFailed, this, &TraceSession::connectionFailed);
    if (m_serverConnection) {
        connect(m_serverConnection.get(), &ServerConnection::closed, this, &TraceSession::socketDisconnectedSlot);
        connect(m_serverConnection.get(), &ServerConnection::socketError, this,
            [this](QAbstractSocket::SocketError error, const QString&) { emit socketError(error); });
    }
    m_transactionManager.setConnection(m_connection);
    for (const QPointer<TransactionManager>& manager : std::as_const(m_pendingManagers)) {
        if (manager)
            manager->setConnection(m_connection);
    }
    m_pendingManagers.clear();
}

int TraceSession::connectToServer(const ServerConfiguration& configuration)
{
    if (!m_connection) {
        std::shared_ptr<ServerConnection> server;
        try {
            server = std::make_shared<ServerConnection>(configuration, QList<ServerConfiguration> {});
        } catch (ConnectionStatus status) {
            return static_cast<int>(status);
        }
        m_serverConnection = std::move(server);
        m_connection = std::make_shared<TransactionalServerConnection>(m_serverConnection, m_cache);
        attachConnection();
        m_connection->start();
        return 0;
    }
    if (m_connection->state() == TransactionalServerConnection::State::Ready) {
        emit capabilityCheckSucceeded();
        return 0;
    }
    if (m_serverConnection && m_serverConnection->socket() && !m_serverConnection->isReady())
        m_serverConnection->connectToHost();
    return 0;
}

void TraceSession::registerTransactionManager(TransactionManager* manager)
{
    if (!manager)
        return;
    if (m_connection)
        manager->setConnection(m_connection);
    else
        m_pendingManagers.push_back(manager);
}

void TraceSession::submit(std::unique_ptr<BaseQuery> query)
{
    m_transactionManager.submitQuery(std::move(query));
}

void TraceSession::openTrace(const QString& fileName, bool loadPartially)
{
    emit traceLoadingStarted();
    m_fileName = fileName;
    m_abortRequested = false;
    m_lastProgressTime = 0.0;
    m_eventsLoadedWithOpen
        = (fileName.endsWith(QLatin1String(".json")) || fileName.endsWith(QLatin1String(".json.gz"))) && !loadPartially;
    submit(std::make_unique<OpenTraceQuery>(
        m_receiver.get(), Ctp::OpenTrace::ClientRequest { fileName.toStdString(), m_eventsLoadedWithOpen }));
    startPolling();
}

void TraceSession::loadEvents(double start, double stop, bool timeRangeGiven, const ProcessFilter& locations,
    CompressedSet<int>&& stateFilter, CompressedSet<int>&& counterFilter, bool loadMessages, bool loadIOEvents,
    bool loadCollectiveOperations)
{
    m_openReply.warnings.clear();
    m_lastProgressTime = 0.0;
    m_abortRequested = false;

    Ctp::LoadEvents::ClientRequest request;
    request.startTime = start;
    request.stopTime = stop;
    request.locationSelection = CompressedSet<int>::intersection(locations.selection, locations.base);
    request.stateFilter = std::move(stateFilter);
    request.counterFilter = std::move(counterFilter);
    request.loadMessages = loadMessages;
    request.loadIoEvents = loadIOEvents;
    request.loadCollectiveOperations = loadCollectiveOperations;

    m_timeRangeGiven = timeRangeGiven;
    TraceFeatureFlags features;
    features.setTraceFeatures(m_openReply.traceFeatures);
    if (timeRangeGiven && stop - start > 0 && features.first) {
        m_context.loadedStartTime = start;
        m_context.loadedStopTime = stop;
        m_context.startTime = start;
        m_context.stopTime = stop;
    }
    m_loadedLocations = serialiseLocations(request.locationSelection);
    submit(std::make_unique<LoadEventsQuery>(m_receiver.get(), std::move(request)));
    m_traceLoaded = false;
    startPolling();
}

void TraceSession::startPolling()
{
    m_polling = true;
    m_progressTimer.start();
}

void TraceSession::requestProgress()
{
    if (m_traceLoaded || !m_polling)
        return;
    submit(std::make_unique<ProgressQuery>(this));
}

void TraceSession::receive(ProgressQuery::Data&& data)
{
    if (!data.success) {
        m_polling = false;
        return;
    }
    m_lastProgressTime = std::max(m_lastProgressTime, data.time);
    // A progress reply that overtook the open or load reply changes nothing.
    if (!m_polling)
        return;
    const double progress = std::isfinite(data.progress) ? std::clamp(data.progress, 0.0, 1.0) : 0.0;
    emit loadingStateUpdate(tr("Loading..."), static_cast<int>(progress * 100.0), data.time, data.type);
    m_progressTimer.start();
}

void TraceSession::receive(AbortLoadQuery::Data&& data)
{
    emit loadingCanceled(data.success);
}

void TraceSession::traceReplyReceived(const StandardQueryData<Ctp::OpenTrace::ServerReply>& data, bool loadReply)
{
    static_cast<BaseQueryData&>(m_openReply) = data;
    m_openReply.request = data.request;
    m_openReply.traceFeatures = data.traceFeatures;
    m_openReply.warnings = data.warnings;
    // The open or load is over: polling ends here whatever the outcome.
    m_polling = false;
    m_progressTimer.stop();

    emit traceLoadingStopped();
    if (!data.success)
        emit openTraceErrorWarningDialog(
            m_fileName, reportedErrorType(data.type), QString::fromStdString(data.message));
    if (data.type != 0)
        emit traceFileLoadingFailed();
    if (!data.success) {
        m_traceLoaded = false;
        m_fileName = QString();
        emit loadingStateUpdate(tr("Error while loading trace"), 100, 0.0, reportedErrorType(data.type));
        return;
    }
    m_traceLoaded = true;
    if (loadReply)
        emit loadingStateUpdate(tr("Retrieving context information"), 99, 0.0, data.type);
    if (loadReply && m_eventsLoadedWithOpen) {
        emit loadingStateUpdate(QStringLiteral("Successfully loaded trace"), 100, 0.0, 0);
        return;
    }
    TraceFeatureFlags features;
    features.setTraceFeatures(m_openReply.traceFeatures);
    const double rangeStart = m_context.rangeStartTime;
    const double rangeStop = m_context.rangeStopTime;
    m_context = ContextData();
    submit(std::make_unique<ContextDataQuery>(this, features.fifth, rangeStart, rangeStop));
}

void TraceSession::receive(ContextData&& data)
{
    m_context = std::move(data);
    if (!m_context.success) {
        m_traceLoaded = false;
        m_fileName = QString();
        m_abortRequested = false;
        emit loadingStateUpdate(
            tr("Error while loading trace. The received Context is erroneous."), 100, 0.0, m_context.type);
        return;
    }
    const bool shift = (m_timeRangeStart == 0.0 && m_timeRangeStop == 0.0) || m_timeRangeGiven;
    if (shift)
        m_context.setTimeOffset(-m_context.startTime);
    if (m_abortRequested && m_lastProgressTime > 0.0 && m_lastProgressTime < m_context.stopTime) {
        m_context.loadedStopTime = m_lastProgressTime;
        m_context.stopTime = m_lastProgressTime;
    }
    // The abort belonged to the load whose context this is.
    m_abortRequested = false;
    if (shift) {
        m_timeRangeStart = m_context.startTime;
        m_timeRangeStop = m_context.stopTime;
    }
    buildContextTrees(m_context);
    resetLocationSelection();
    if (!m_loadedLocations.isEmpty())
        restoreLoadedLocations();
    m_traceLoaded = true;
    emit contextAvailable();
    emit loadingStateUpdate(QStringLiteral("Successfully loaded trace"), 100, 0.0, 0);
}

void TraceSession::resetLocationSelection()
{
    std::vector<int> all;
    all.reserve(static_cast<std::size_t>(m_context.processes.size()));
    for (auto it = m_context.processes.cbegin(); it != m_context.processes.cend(); ++it)
        all.push_back(it.key());
    auto selection = std::make_unique<ProcessFilter>();
    selection->selection = CompressedSet<int>::fromValues(all);
    selection->base = selection->selection;
    selection->name = QObject::tr("None");
    m_locationSelection = std::move(selection);
}

void TraceSession::restoreLoadedLocations()
{
    QDataStream stream(m_loadedLocations);
    qint32 count = 0;
    stream >> count;
    std::vector<int> ranges;
    // Never more values than the bytes can hold.
    const qint64 available = (m_loadedLocations.size() - qint64 { 4 }) / 4;
    ranges.reserve(static_cast<std::size_t>(std::clamp<qint64>(count, 0, available)));
    for (qint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        qint32 value = 0;
        stream >> value;
        if (stream.status() != QDataStream::Ok)
            break;
        ranges.push_back(value);
    }
    try {
        m_locationSelection->base = CompressedSet<int>::fromTupleList(ranges);
    } catch (const std::exception&) {
        return; // an unreadable set leaves every location selected
    }
    m_groupsWithLoadedLocations.clear();
    for (auto it = m_context.locationGroups.cbegin(); it != m_context.locationGroups.cend(); ++it) {
        if (groupHasLoadedLocation(it.key()))
            m_groupsWithLoadedLocations.insert(it.key());
    }
}

bool TraceSession::isLocationLoaded(int location) const
{
    // Each location once, so parent links that loop end.
    return walkOnce({ location }, [this](std::int32_t id, std::vector<std::int32_t>& next) {
        const auto process = m_context.processes.constFind(id);
        if (process == m_context.processes.cend())
            return false;
        if (m_locationSelection->base.contains(id))
            return true;
        next.insert(next.end(), process->children.cbegin(), process->children.cend());
        return false;
    });
}

bool TraceSession::groupHasLoadedLocation(int group) const
{
    const auto found = m_context.locationGroups.constFind(group);
    if (found == m_context.locationGroups.cend())
        return false;
    return std::any_of(
        found->members.cbegin(), found->members.cend(), [this](int location) { return isLocationLoaded(location); });
}

void TraceSession::abortLoad()
{
    m_abortRequested = true;
    Transaction transaction;
    transaction.addQuery(std::make_unique<ProgressQuery>(this));
    transaction.addQuery(std::make_unique<AbortLoadQuery>(this));
    m_transactionManager.submitTransaction(std::move(transaction));
}

std::shared_ptr<TransactionalServerConnection> TraceSession::closeTrace()
{
    m_progressTimer.stop();
    m_polling = false;
    // The connection goes on to a new session, which opens the next trace
    // on it: the close must reach the server even when this session ends
    // first.
    sendCloseTrace();
    m_traceLoaded = false;
    if (m_connection)
        disconnect(m_connection.get(), nullptr, this, nullptr);
    if (m_serverConnection)
        disconnect(m_serverConnection.get(), nullptr, this, nullptr);
    m_serverConnection.reset();
    return std::move(m_connection);
}

void TraceSession::shutdownServer()
{
    submit(std::make_unique<ShutdownQuery>(m_receiver.get()));
}

const CapabilityData& TraceSession::capabilities() const
{
    static const CapabilityData none;
    if (m_connection && m_connection->capabilities().success)
        return m_connection->capabilities();
    return none;
}

QString TraceSession::traceLocation() const
{
    if (m_connection && m_serverConnection)
        return m_serverConnection->locationText(m_fileName);
    return m_fileName;
}

void TraceSession::setTraceTimeRange(double start, double stop)
{
    m_context.startTime = start;
    m_context.stopTime = stop;
    m_timeRangeStart = start;
    m_timeRangeStop = stop;
}

void TraceSession::socketDisconnectedSlot()
{
    if (m_serverConnection && sender() == m_serverConnection.get())
        emit socketDisconnected();
}

const char* TraceSession::timeModeName(int mode)
{
    switch (mode) {
    case 0:
        return "Ticks";
    case 1:
        return "Seconds";
    case 2:
        return "Date";
    default:
        return "";
    }
}
