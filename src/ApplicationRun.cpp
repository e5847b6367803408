#include "ApplicationRun.h"

#include "InternalServer.h"
#include "LogMessageHandler.h"
#include "MainApplication.h"
#include "MainWindow.h"
#include "StartScreenshot.h"
#include "TerminationSignals.h"

#include "opendialog/OpenDialog.h"
#include "remote/RemoteAccess.h"
#include "remote/RemoteControlBus.h"
#include "settings/ApplicationSettings.h"
#include "utils/ProcessEnvironment.h"
#include "view/TraceView.h"
#include "widgets/base/PresentationOverlay.h"

#include <QDebug>
#include <QEvent>
#include <QIcon>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <QTranslator>

#include <cstdlib>

namespace {

// The custom event type of the query cache's events.
constexpr int queryCacheEventType = 1001;
// After the event loop has started, the traces named on the command line.
constexpr int namedTracesDelayMs = 100;

// "--no-dbus" wins over "--dbus".
RemoteControlBus::Mode remoteControlMode(const CommandLine& options)
{
    if (options.noDBus)
        return RemoteControlBus::Mode::Disabled;
    if (options.forceDBus)
        return RemoteControlBus::Mode::AutoLaunch;
    return RemoteControlBus::Mode::Default;
}

// The views of traces the main window opens: each with its own copy of the
// display prototypes' kinds, the program's settings and no preferences to
// replace the trace's settings file.
void installTraceViewMaker(MainWindow& mainWindow, ApplicationSettings& settings)
{
    mainWindow.setTraceViewMaker([&mainWindow, &settings](std::shared_ptr<TransactionalServerConnection> connection,
                                     quint32 sessionId, const LoadedTraceInfo& info) -> ViewWindow* {
        auto* view
            = new TraceView(&mainWindow, std::move(connection), mainWindow.displayPrototypes(), &settings, sessionId);
        view->openTrace(info);
        return view;
    });
}

} // namespace

ApplicationRun::ApplicationRun(int& argc, char** argv, const CommandLine& options)
    : m_argc(argc)
    , m_argv(argv)
    , m_options(options)
{
}

QStringList ApplicationRun::traceArguments(const QStringList& arguments)
{
    QStringList traces;
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        if (!arguments[index].startsWith(QLatin1Char('-')))
            traces.append(arguments[index]);
    }
    return traces;
}

int ApplicationRun::exec()
{
    qputenv("QT_NO_SUBTRACTOPAQUESIBLINGS", "1");
    qInstallMessageHandler(logMessageHandler);
    // The environment changes only here, before any thread runs that could
    // read it at the same time.
    const RemoteControlBus::Mode busMode = remoteControlMode(m_options);
    RemoteControlBus::prepareEnvironment(busMode);

    MainApplication application(m_argc, m_argv);
    // Before the slow start-up: a request to end that comes meanwhile waits
    // for the event loop instead of killing the process.
    TerminationSignals termination;
    const QStringList traces = traceArguments(QCoreApplication::arguments());
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/menus/orvane_menu_icon.png")));

    ApplicationSettings settings;
    const bool storedPresentationMode = settings.presentationMode;

    utils::raiseOpenFileLimit(1024);
    InternalServer server;
    server.start(InternalServer::workerCount(settings.effectiveServerParallelism()));

    QTranslator translator;
    if (translator.load(QLocale(), QString(), QString(), QStringLiteral(":/translations")) && !translator.isEmpty())
        QCoreApplication::installTranslator(&translator);
    QEvent::registerEventType(queryCacheEventType);

    RemoteAccess* remoteAccess = RemoteAccess::instance();
    RemoteControlBus::exportObject(busMode, remoteAccess);

    // Guarded: a main window built later would delete this one.
    QPointer<MainWindow> mainWindow = new MainWindow(settings);
    remoteAccess->setDisplayNamesList(mainWindow->remoteDisplayNames());

    mainWindow->setOpenDialogFactory(OpenDialog::factory(mainWindow));
    installTraceViewMaker(*mainWindow, settings);
    const StartScreenshot startScreenshot;

    if (traces.isEmpty()) {
        // Closing it with no view open ends the program.
        QTimer::singleShot(0, mainWindow, [mainWindow] {
            if (!mainWindow)
                return;
            mainWindow->showOpenTraceDialog(static_cast<int>(OpenWidget::Page::Local));
            mainWindow->openWhatsNewOnVersion();
        });
    } else {
        // Once the event loop runs; whatever cannot be opened is said, and
        // the open dialog stays so that the program never runs without a
        // window.
        QTimer::singleShot(namedTracesDelayMs, mainWindow, [mainWindow, traces] {
            if (!mainWindow)
                return;
            mainWindow->openTraces(traces);
            mainWindow->openWhatsNewOnVersion();
        });
    }

    // Quitting is the main window's decision, not the last window's.
    QApplication::setQuitOnLastWindowClosed(false);
    if (storedPresentationMode || m_options.presentation)
        PresentationOverlay::setPresentationMode(true);

    // Termination closes the application as Quit does; should the main
    // window be gone, the loop simply ends.
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &application, [&mainWindow] {
        if (mainWindow)
            mainWindow->closeApplication(false);
        else
            QCoreApplication::quit();
    });

    const int exitCode = QCoreApplication::exec();

    // The views go before the server they ask.
    delete mainWindow.data();

    if (server.shutdown() == InternalServer::Shutdown::TimedOut) {
        // Nothing else can end the server's threads; keep what the user set.
        settings.sync();
        qWarning("The internal server did not shut down in time!");
        std::abort();
    }
    PresentationOverlay::deleteInstance();
    return exitCode;
}
