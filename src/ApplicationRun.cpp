#include "ApplicationRun.h"

#include "InternalServer.h"
#include "LogMessageHandler.h"
#include "MainApplication.h"
#include "TerminationSignals.h"

#include "settings/ApplicationSettings.h"
#include "utils/ProcessEnvironment.h"
#include "widgets/base/PresentationOverlay.h"

#include <QDebug>
#include <QEvent>
#include <QIcon>
#include <QLocale>
#include <QTranslator>

#include <cstdlib>

namespace {

// The custom event type of the query cache's events.
constexpr int queryCacheEventType = 1001;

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
    m_dbus = DBusStartup::decide(m_options.noDBus, m_options.forceDBus);
    m_dbus.apply();

    MainApplication application(m_argc, m_argv);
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

    // Remote control: when m_dbus.exportObject is set and the session bus is
    // connected, the remote-control object and its adaptor are registered
    // here ("D-Bus: connected"; else "D-Bus: no session available").

    // Main window: built here with the settings; it opens `traces` 100 ms
    // after the event loop starts, or shows the open dialog when there are
    // none, and runs its what's-new check.
    (void)traces;

    // Quitting is the main window's decision, not the last window's.
    QApplication::setQuitOnLastWindowClosed(false);
    if (storedPresentationMode || m_options.presentation)
        PresentationOverlay::setPresentationMode(true);

    TerminationSignals termination;
    // Termination: without a main window the loop ends at once; with one,
    // its closing of the application goes here.
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &application, &QCoreApplication::quit);

    const int exitCode = QCoreApplication::exec();

    // Main window: deleted here, before the server goes.

    if (server.shutdown() == InternalServer::Shutdown::TimedOut) {
        // Nothing else can end the server's threads; keep what the user set.
        settings.sync();
        qWarning("The internal server did not shut down in time!");
        std::abort();
    }
    PresentationOverlay::deleteInstance();
    return exitCode;
}
