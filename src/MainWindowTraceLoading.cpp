// Opening locations from the main window: a location becomes a server
// connection and a trace view, at once or after the server has told what the
// file is.

#include "MainWindow.h"
#include "PendingFileTypeQuery.h"
#include "TraceLocation.h"

#include "opendialog/OpenWidget.h"
#include "opendialog/WaitingForServerConnection.h"
#include "settings/ApplicationSettings.h"
#include "shared/ClientConstants.h"
#include "shared/ServerConnection.h"
#include "shared/TransactionalServerConnection.h"
#include "view/TraceView.h"
#include "widgets/AuthenticationDialog.h"
#include "widgets/ViewWindow.h"

#include <QDebug>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

#include <stdexcept>
#include <utility>

namespace {

// The server feature of answering file-type questions.
constexpr std::uint16_t fileTypeFeature = 6;
// A quick answer closes the waiting window before anyone sees it.
constexpr int waitingWindowDelayMs = 100;
// Between two traces named on the command line.
constexpr int nextTraceDelayMs = 500;

// A server that has told its features and cannot answer file-type questions:
// everything there is opened as a trace.
bool lacksFileTypes(const TransactionalServerConnection& connection)
{
    return connection.state() == TransactionalServerConnection::State::Ready
        && !connection.capabilities().features.contains(fileTypeFeature);
}

// The user's text for a failed connection: the transport's own words when it
// gave some.
QString socketErrorText(QAbstractSocket::SocketError code, const QString& message)
{
    if (!message.isEmpty())
        return message;
    switch (code) {
    case QAbstractSocket::ConnectionRefusedError:
        return MainWindow::tr("The server refused the connection.");
    case QAbstractSocket::RemoteHostClosedError:
        return MainWindow::tr("The server closed the connection.");
    case QAbstractSocket::HostNotFoundError:
        return MainWindow::tr("The server was not found.");
    case QAbstractSocket::SocketTimeoutError:
        return MainWindow::tr("The server did not answer in time.");
    default:
        return MainWindow::tr("The connection to the server failed (socket error %1).").arg(static_cast<int>(code));
    }
}

std::optional<ServerConnection::Credentials> askCredentials(const ServerConnection::Credentials& prefill, bool again)
{
    // Held by a guard: a failing connection may take the dialog down while
    // it is asking.
    QPointer<AuthenticationDialog> dialog = new AuthenticationDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    if (again)
        dialog->setWindowTitle(MainWindow::tr("The server refused the login: please try again"));
    dialog->setUser(prefill.user);
    dialog->setPassword(prefill.password);
    const int answer = dialog->exec();
    if (!dialog)
        return std::nullopt;
    std::optional<ServerConnection::Credentials> entered;
    if (answer == QDialog::Accepted)
        entered = ServerConnection::Credentials { dialog->user(), dialog->password() };
    delete dialog.data();
    return entered;
}

} // namespace

quint32 MainWindow::openTraceRequest(const TraceOpenRequest& request)
{
    stopLastViewTimer();
    if (m_traceOpener)
        return m_traceOpener(request);
    const quint32 before = m_viewCounter;
    ViewWindow* view = request.trace.isRemote()
        ? openTrace(request.trace, request.mustBeTrace)
        : openLocalFile(request.trace.path, request.trace.loadPartially, request.mustBeTrace);
    if (!view || m_viewCounter == before)
        return 0;
    // The view has only begun to connect: the range is read when its
    // events are requested.
    if (auto* traceView = qobject_cast<TraceView*>(view); traceView && request.subset) {
        try {
            traceView->setRequestedTimeRange({ request.subset->start, request.subset->end, request.subset->inSeconds });
        } catch (const std::invalid_argument& refused) {
            qWarning().noquote() << refused.what();
        }
    }
    return m_viewCounter;
}

ViewWindow* MainWindow::openTrace(LoadedTraceInfo info, bool mustBeTrace)
{
    if (!canMakeTraceView(info.path))
        return nullptr;
    const ServerConfiguration configuration = info.server ? *info.server : internalServerConfiguration;
    std::shared_ptr<ServerConnection> server;
    try {
        server = std::make_shared<ServerConnection>(configuration, m_settings->recentServers());
    } catch (ConnectionStatus status) {
        showOpenMessage(QMessageBox::Critical, tr("Opening a Trace"),
            status == ConnectionStatus::InvalidPort
                ? tr("The port %1 of the server \"%2\" is not valid.")
                      .arg(configuration.socketPort)
                      .arg(configuration.server)
                : tr("No connection to the server \"%1\" can be made.").arg(configuration.server));
        return nullptr;
    }
    server->setCredentialsPrompt(m_credentialsPrompt ? m_credentialsPrompt : &askCredentials);
    auto connection = std::make_shared<TransactionalServerConnection>(std::move(server), &m_queryCache);
    return loadTraceFile(std::move(connection), info.path, info.loadPartially, mustBeTrace);
}

ViewWindow* MainWindow::loadTraceFile(std::shared_ptr<TransactionalServerConnection> connection, const QString& path,
    bool loadPartially, bool mustBeTrace)
{
    if (!connection)
        return nullptr;
    m_settings->addLastFileOpenDirectory(TraceLocation::directoryOf(path));
    // Before anything else, whatever the caller vouches for: a session that
    // names itself must not open itself again.
    if (TraceLocation::isComparisonSession(path)) {
        showOpenMessage(QMessageBox::Warning, tr("Opening a Comparison Session"),
            tr("\"%1\" is a comparison session, which this build of the program cannot open yet.").arg(path));
        return nullptr;
    }
    if (TraceLocation::hasTraceSuffix(path) || mustBeTrace || lacksFileTypes(*connection))
        return makeTraceView(std::move(connection), path, loadPartially);
    askFileType(std::move(connection), path, loadPartially);
    return nullptr;
}

bool MainWindow::canMakeTraceView(const QString& path)
{
    if (m_traceViewMaker)
        return true;
    showOpenMessage(QMessageBox::Warning, tr("Opening a Trace"),
        tr("\"%1\" cannot be opened yet: this build of the program has no trace view.").arg(path));
    return false;
}

ViewWindow* MainWindow::makeTraceView(
    std::shared_ptr<TransactionalServerConnection> connection, const QString& path, bool loadPartially)
{
    if (!canMakeTraceView(path))
        return nullptr;
    if (!connection->isStarted())
        connection->start();
    ViewWindow* view = m_traceViewMaker(std::move(connection), takeViewNumber(), { std::nullopt, path, loadPartially });
    if (!view)
        return nullptr;
    addView(view);
    view->show();
    return view;
}

void MainWindow::askFileType(
    std::shared_ptr<TransactionalServerConnection> connection, const QString& path, bool loadPartially)
{
    const std::shared_ptr<ServerConnection>& server = connection->serverConnection();
    const ServerConfiguration configuration = server ? server->configuration() : internalServerConfiguration;
    auto record = std::make_unique<PendingFileTypeQuery>(connection);
    const PendingFileTypeQuery* key = record.get();

    const QPointer<WaitingForServerConnection> waiting
        = new WaitingForServerConnection(server ? server->locationText(path) : path);
    waiting->resize(800, 600);
    QTimer::singleShot(waitingWindowDelayMs, waiting, [waiting] {
        if (waiting && !waiting->isFinished())
            waiting->show();
    });
    registerOpenWidget(waiting);
    // The record goes with its window, however the window goes.
    connect(waiting, &QObject::destroyed, this, [this, key] { m_pendingFileTypeQueries.erase(key); });

    // Tied to the window: once it is gone, later troubles of the connection
    // belong to whoever took the connection over.
    const QString title = tr("Socket Error while connecting to %1:%2")
                              .arg(configuration.server)
                              .arg(configuration.type != ServerConfiguration::Socket ? configuration.sshPort
                                                                                     : configuration.socketPort);
    if (server) {
        connect(server.get(), &ServerConnection::socketError, waiting,
            [this, waiting, title](QAbstractSocket::SocketError code, const QString& message) {
                fileTypeFailed(waiting, title, socketErrorText(code, message));
            });
    }
    connect(connection.get(), &TransactionalServerConnection::capabilityCheckFailed, waiting,
        [this, waiting, title](const QString& message) { fileTypeFailed(waiting, title, message); });
    connect(connection.get(), &TransactionalServerConnection::connectionFailed, waiting,
        [this, waiting, title](const QString& message) { fileTypeFailed(waiting, title, message); });

    // Started once everything listens: a login may fail at once.
    record->manager.request(Ctp::FileType::ClientRequest { path.toStdString() },
        [this, weak = std::weak_ptr(connection), path, loadPartially, waiting](FileTypeQuery::Data answer) {
            fileTypeAnswered(weak, path, loadPartially, waiting, QString::fromStdString(answer.fileType),
                answer.success ? QString() : QString::fromStdString(answer.message));
        });
    m_pendingFileTypeQueries.emplace(key, std::move(record));
    if (!connection->isStarted())
        connection->start();
}

void MainWindow::fileTypeAnswered(const std::weak_ptr<TransactionalServerConnection>& weakConnection,
    const QString& path, bool loadPartially, const QPointer<WaitingForServerConnection>& waiting,
    const QString& fileType, const QString& failure)
{
    // Stopped, or the connection failed first and said so.
    if (!waiting || waiting->isFinished())
        return;
    const std::shared_ptr<TransactionalServerConnection> connection = weakConnection.lock();
    if (!connection) {
        qWarning().noquote() << "Could not open " + path + " because the server connection vanished!";
    } else if (fileType == QLatin1String(Ctp::FileType::wfcommons)) {
        showOpenMessage(QMessageBox::Warning, tr("Opening a Workflow"),
            tr("\"%1\" is a workflow, which this build of the program cannot show yet.").arg(path));
    } else if (!fileType.isEmpty() || lacksFileTypes(*connection)) {
        makeTraceView(connection, path, loadPartially);
    } else {
        qWarning().noquote() << "Did not recognize file type for:" << path;
        showOpenMessage(QMessageBox::Critical, tr("Opening a Trace"),
            failure.isEmpty()
                ? tr("The type of \"%1\" was not recognized: it is no trace this program can open.").arg(path)
                : tr("The server could not tell what \"%1\" is: %2").arg(path, failure));
    }
    waiting->finish();
}

void MainWindow::fileTypeFailed(
    const QPointer<WaitingForServerConnection>& waiting, const QString& title, const QString& text)
{
    if (!waiting || waiting->isFinished())
        return;
    showOpenMessage(QMessageBox::Critical, title, text);
    waiting->finish();
}

void MainWindow::showOpenMessage(int icon, const QString& title, const QString& text)
{
    auto* box = new QMessageBox(static_cast<QMessageBox::Icon>(icon), title, text, QMessageBox::Ok);
    // Paths come from outside: shown as they are, never as markup.
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::ApplicationModal);
    registerOpenWidget(box);
    m_openDialogs.removeIf([](const QPointer<QWidget>& dialog) { return dialog.isNull(); });
    pruneClosedWindows();
    if (m_views.isEmpty() && m_openDialogs.isEmpty())
        showOpenTraceDialog(static_cast<int>(OpenWidget::Page::Local));
    box->show();
}

ViewWindow* MainWindow::localFileOpen(QString file, bool mustBeTrace)
{
    return openLocalFile(file, false, mustBeTrace);
}

ViewWindow* MainWindow::openLocalFile(const QString& file, bool loadPartially, bool mustBeTrace)
{
    stopLastViewTimer();
    if (file.isEmpty())
        return nullptr;
    const QString path = QFileInfo(file).isDir() ? TraceLocation::traceInDirectory(file) : file;
    const TraceLocation::LocalCheck check = TraceLocation::checkLocal(path);
    if (!check.problem.isEmpty()) {
        showOpenMessage(QMessageBox::Critical, tr("Opening a Trace"), check.problem);
        return nullptr;
    }
    return openTrace({ internalServerConfiguration, path, loadPartially }, mustBeTrace);
}

ViewWindow* MainWindow::openRemoteTraceLocation(QString location, bool mustBeTrace)
{
    if (location.isEmpty())
        return nullptr;
    if (TraceLocation::hasUnknownScheme(location)) {
        showOpenMessage(QMessageBox::Critical, tr("Opening a Trace"),
            tr("\"%1\" cannot be opened: only local paths and server locations \"host:port:path\" are understood.")
                .arg(location));
        return nullptr;
    }
    const QString text = TraceLocation::withoutFileScheme(location);
    const TraceLocation::Parsed parsed = TraceLocation::parseRemote(text);
    if (parsed.remote) {
        ServerConfiguration server;
        server.server = parsed.remote->host;
        server.socketPort = parsed.remote->port;
        return openTrace({ server, parsed.remote->path, false }, mustBeTrace);
    }
    if (!parsed.warning.isEmpty())
        showOpenMessage(QMessageBox::Warning, QString(), parsed.warning);
    return localFileOpen(TraceLocation::localPath(text), mustBeTrace);
}

void MainWindow::openTraces(QStringList tracesToOpen)
{
    if (tracesToOpen.isEmpty())
        return;
    openRemoteTraceLocation(tracesToOpen.takeFirst(), false);
    if (!tracesToOpen.isEmpty()) {
        QTimer::singleShot(nextTraceDelayMs, this, [this, rest = std::move(tracesToOpen)] { openTraces(rest); });
        return;
    }
    if (pruneClosedWindows())
        showOpenTraceDialog(static_cast<int>(OpenWidget::Page::Local));
}
