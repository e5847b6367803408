#include "MainWindow.h"

#include "PendingFileTypeQuery.h"
#include "SaveViewSettingsQuestion.h"
#include "VersionCheck.h"

#include "display/DisplayFactories.h"
#include "display/shared/CataloguedDisplay.h"
#include "display/shared/DisplayCatalogue.h"
#include "remote/RemoteAccess.h"
#include "settings/ApplicationSettings.h"
#include "shared/ClientConstants.h"
#include "view/TimelineContainerDisplay.h"
#include "widgets/ViewWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QTimer>

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <map>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

MainWindow* heldMainWindow = nullptr;

// The order in which the display prototypes are made and listed.
constexpr std::array<const char*, 22> prototypeOrder {
    "CallTreeDisplay",
    "CollectiveOperationSummaryDisplay",
    "CommunicationMatrixDisplay",
    "ContextInformationDisplay",
    "CounterTimelineDisplay",
    "FunctionSummaryDisplay",
    "IoSummaryDisplay",
    "MessageSummaryDisplay",
    "SharedResourceTimelineDisplay",
    "LegendDisplay",
    "MarkerListDisplay",
    "MasterTimelineDisplay",
    "MessageSummaryTimelineDisplay",
    "RadarDisplay",
    "ProcessSummaryDisplay",
    "ProcessTimelineDisplay",
    "IoSummaryTimelineDisplay",
    "SummaryTimelineDisplay",
    "SystemTreeDisplay",
    "TimeScaleDisplay",
    "OrvaneDisplay",
    "ZoomDisplay",
};

// A kind missing from the order goes last.
std::size_t prototypeRank(const DisplayPluginInterface& prototype)
{
    const auto* display = dynamic_cast<const CataloguedDisplay*>(&prototype);
    if (!display)
        return prototypeOrder.size();
    const QLatin1String className(display->kind().className);
    const auto* found = std::find_if(prototypeOrder.begin(), prototypeOrder.end(),
        [&className](const char* name) { return className == QLatin1String(name); });
    return static_cast<std::size_t>(std::distance(prototypeOrder.begin(), found));
}

// How long after a remote-control open the open dialog is closed.
constexpr int remoteOpenDialogCloseDelayMs = 500;

LoadedTraceInfo localTrace(const QString& path)
{
    return { internalServerConfiguration, path, false };
}

LoadedTraceInfo remoteTrace(const QString& path, const QString& host, uint port)
{
    ServerConfiguration server;
    server.server = host;
    server.socketPort = static_cast<int>(port);
    return { server, path, false };
}

// The range a remote-control client asked for: in seconds unless the format
// is "tick"; none (the whole trace) unless both bounds read as numbers, are
// not negative and in order.
std::optional<MainWindow::TraceOpenRequest::Subset> subsetOf(
    const QString& start, const QString& end, const QString& numberFormat)
{
    bool startRead = false;
    bool endRead = false;
    const double first = start.toDouble(&startRead);
    const double last = end.toDouble(&endRead);
    if (!startRead || !endRead || !std::isfinite(first) || !std::isfinite(last) || first < 0 || first >= last)
        return std::nullopt;
    return MainWindow::TraceOpenRequest::Subset { first, last, numberFormat != QLatin1String("tick") };
}

// A main window the program entry did not delete goes with the application.
void deleteHeldMainWindow()
{
    delete heldMainWindow;
}

} // namespace

MainWindow::MainWindow(ApplicationSettings& settings)
    : m_settings(&settings)
    , m_queryCache(settings.settings())
    , m_saveSettingsQuestion(&SaveViewSettingsQuestion::ask)
{
    static const bool postRoutineAdded = [] {
        qAddPostRoutine(&deleteHeldMainWindow);
        return true;
    }();
    Q_UNUSED(postRoutineAdded);
    delete std::exchange(heldMainWindow, this);

    connectRemoteControl();
    makeVersionCheck();
    registerDisplays();
    connect(m_settings, &ApplicationSettings::updateRecentFileList, this, &MainWindow::refreshRecentMenus);
    updateWindowMenus();

    m_lastViewTimer = new QTimer(this);
    m_lastViewTimer->setSingleShot(true);
    m_lastViewTimer->setInterval(0);
    connect(m_lastViewTimer, &QTimer::timeout, this, [this] { showOpenTraceDialog(); });
}

MainWindow::~MainWindow()
{
    // The views go first, without telling the registry about each one: it
    // must not try to end the program while it is being destroyed.
    const QList<QPointer<ViewWindow>> views = m_views;
    for (const QPointer<ViewWindow>& view : views) {
        if (!view)
            continue;
        disconnect(view, nullptr, this, nullptr);
        delete view.data();
    }
    if (heldMainWindow == this)
        heldMainWindow = nullptr;
    delete m_lastViewTimer.data();
}

MainWindow* MainWindow::instance()
{
    return heldMainWindow;
}

void MainWindow::addView(ViewWindow* view)
{
    if (!view)
        return;
    if (!m_views.contains(view)) {
        m_views.append(view);
        // The pointer captured now: when destroyed is emitted the view is no
        // longer a ViewWindow.
        connect(view, &QObject::destroyed, this, [this, view] { removeView(view); });
        connect(view, &ViewWindow::closeMe, this, &MainWindow::closeWindow);
        connect(view, &QWidget::windowTitleChanged, this, &MainWindow::updateWindowMenus);
        updateWindowMenus();
    }
    if (view->isTraceView())
        view->setParent(nullptr);
}

void MainWindow::registerDisplays()
{
    DisplayCatalogue catalogue;
    installDisplayFactories(catalogue);
    m_ownedPrototypes = catalogue.createPrototypes();
    std::stable_sort(m_ownedPrototypes.begin(), m_ownedPrototypes.end(),
        [](const auto& left, const auto& right) { return prototypeRank(*left) < prototypeRank(*right); });

    std::multimap<int, QString> offeredByNumber;
    for (const std::unique_ptr<DisplayPluginInterface>& prototype : m_ownedPrototypes) {
        m_displayPrototypes.push_back(prototype.get());
        // The unique kinds, the unlisted ones and the zoom overview are not
        // opened on their own.
        if (!prototype->isUnique() && prototype->displayNumber() != DisplayPluginInterface::unlistedDisplayNumber
            && prototype->layoutKind() != DisplayPluginInterface::ZoomLayout)
            offeredByNumber.emplace(prototype->displayNumber(), prototype->name());
    }
    for (const auto& [number, name] : offeredByNumber)
        m_remoteDisplayNames.append(name);
    // The views find the area of their timelines among the prototypes; it
    // is no kind of display a user opens.
    m_ownedPrototypes.push_back(std::make_unique<TimelineContainerDisplay>());
    m_displayPrototypes.push_back(m_ownedPrototypes.back().get());
}

bool MainWindow::pruneClosedWindows()
{
    m_openWidgets.remove_if([](const QPointer<QWidget>& widget) { return widget.isNull(); });
    m_views.removeIf([](const QPointer<ViewWindow>& view) { return view.isNull(); });
    return m_openWidgets.empty() && m_views.isEmpty();
}

void MainWindow::updateWindowMenus()
{
    for (const QPointer<ViewWindow>& view : std::as_const(m_views)) {
        if (view)
            view->updateWindowMenu();
    }
    updateOwnedWindowMenus();
}

void MainWindow::addCompareViewSlot(
    std::vector<std::shared_ptr<TraceDb>> traces, QString sessionFile, QByteArray settings)
{
    if (!m_compareViewFactory) {
        qWarning("No comparison view can be made in this program");
        return;
    }
    ViewWindow* view = m_compareViewFactory(std::move(traces), sessionFile, settings, takeViewNumber());
    if (!view)
        return;
    addView(view);
    view->show();
}

void MainWindow::registerOpenWidget(QWidget* widget)
{
    if (!widget)
        return;
    m_openWidgets.push_back(widget);
    widget->setAttribute(Qt::WA_DeleteOnClose);
    connect(widget, &QObject::destroyed, this, [this, widget] { removeOpenDialog(widget); });
}

void MainWindow::activateSubWindow(ViewWindow* view) const
{
    if (!view || !m_views.contains(view))
        return;
    view->activateWindow();
    if (view->isMinimized())
        view->showNormal();
    view->raise();
}

QPointer<QWidget> MainWindow::showOpenTraceDialog(int page, QWidget* parent)
{
    QWidget* dialog = m_openDialogFactory ? m_openDialogFactory(page, parent) : nullptr;
    if (!dialog) {
        // Without a dialog to come back to, nothing would keep the program.
        if (pruneClosedWindows())
            closeApplication(false);
        return nullptr;
    }
    m_openDialogs.removeIf([](const QPointer<QWidget>& entry) { return entry.isNull(); });
    m_openDialogs.append(dialog);
    registerOpenWidget(dialog);
    dialog->show();
    return dialog;
}

void MainWindow::closeWindow()
{
    auto* view = qobject_cast<ViewWindow*>(sender());
    if (view && m_views.contains(view))
        view->close();
}

void MainWindow::removeView(ViewWindow* view)
{
    m_views.removeIf([view](const QPointer<ViewWindow>& entry) { return entry.data() == view; });
    updateWindowMenus();
#ifdef __GLIBC__
    // A closed trace frees much memory at once; give it back to the system.
    malloc_trim(0);
#endif
    if (!pruneClosedWindows())
        return;
    if (m_lastViewTimer && m_settings->showOpenDialogOnLastClose)
        m_lastViewTimer->start();
    else
        closeApplication(false);
}

void MainWindow::removeOpenDialog(QWidget* widget)
{
    m_openWidgets.remove_if([widget](const QPointer<QWidget>& entry) { return entry.data() == widget; });
    // Unlike the last view, the last dialog never brings the open dialog back.
    if (pruneClosedWindows())
        closeApplication(false);
}

void MainWindow::closeApplication(bool sentFromDockMenu)
{
    stopLastViewTimer();
    closeAllSubWindows([this, sentFromDockMenu] {
        closeAllOpenDialogs();
        if (!sentFromDockMenu)
            close();
        // From now on the last view to go ends the program.
        if (m_lastViewTimer) {
            m_lastViewTimer->stop();
            m_lastViewTimer->deleteLater();
            m_lastViewTimer = nullptr;
        }
    });
}

void MainWindow::closeAllSubWindows(std::function<void()> allClosedCallback)
{
    // A close-all is already waiting for the user's answer.
    if (m_saveSettingsDialog)
        return;
    QDialog* question = m_saveSettingsQuestion ? m_saveSettingsQuestion(m_views) : nullptr;
    m_saveSettingsDialog = question;
    if (!question) {
        forceCloseAllViews();
        if (allClosedCallback)
            allClosedCallback();
        return;
    }
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->setWindowModality(Qt::ApplicationModal);
    // The views close whatever the answer.
    connect(question, &QDialog::finished, this, [this, allClosedCallback = std::move(allClosedCallback)] {
        m_saveSettingsDialog = nullptr;
        forceCloseAllViews();
        if (allClosedCallback)
            allClosedCallback();
    });
    question->show();
}

void MainWindow::forceCloseAllViews()
{
    const QList<QPointer<ViewWindow>> views = m_views;
    for (const QPointer<ViewWindow>& view : views) {
        if (view) {
            view->setCloseWithoutAsking(true);
            if (!view->close())
                continue;
        }
        m_views.removeIf([&view](const QPointer<ViewWindow>& entry) { return entry == view; });
    }
}

void MainWindow::closeAllOpenDialogs()
{
    const std::list<QPointer<QWidget>> widgets = m_openWidgets;
    for (const QPointer<QWidget>& widget : widgets) {
        if (widget && !widget->close())
            continue;
        m_openWidgets.remove_if([&widget](const QPointer<QWidget>& entry) { return entry == widget; });
    }
}

bool MainWindow::remoteAccessCloseApplicationSlot()
{
    closeApplication(false);
    return true;
}

// Remote control: made once, here, so that no request is answered twice.
// Direct connections: the open slots fill the caller's trace number during
// the emission.
void MainWindow::connectRemoteControl()
{
    RemoteAccess* access = RemoteAccess::instance();
    connect(access, &RemoteAccess::openLocalTraceView, this, &MainWindow::remoteAccessLoadLocalTraceSlot);
    connect(access, &RemoteAccess::openLocalTraceSubsetView, this, &MainWindow::remoteAccessLoadLocalTraceSubsetSlot);
    connect(access, &RemoteAccess::openRemoteTraceView, this, &MainWindow::remoteAccessLoadRemoteTraceSlot);
    connect(access, &RemoteAccess::openRemoteTraceSubsetView, this, &MainWindow::remoteAccessLoadRemoteTraceSubsetSlot);
    connect(access, &RemoteAccess::closeApplication, this, &MainWindow::remoteAccessCloseApplicationSlot);
}

void MainWindow::makeVersionCheck()
{
    auto* check = new VersionCheck(*m_settings, this);
    // Without an address the check has nowhere to ask.
    if (m_settings->automaticallyCheckVersion && !m_settings->updateCheckAddress.value().trimmed().isEmpty())
        check->checkAutomatically();
    m_versionCheck = check;
}

void MainWindow::openForRemoteControl(const TraceOpenRequest& request, uint& traceId)
{
    traceId = openTraceRequest(request);
    // An open dialog showing when remote control opened a trace goes; with
    // no view made it stays, or nothing would be left to show.
    if (traceId != 0)
        QTimer::singleShot(remoteOpenDialogCloseDelayMs, this, &MainWindow::closeDefaultOpenDialog);
}

void MainWindow::remoteAccessLoadLocalTraceSlot(QString absolutePath, uint& traceId)
{
    openForRemoteControl({ localTrace(absolutePath), false, {} }, traceId);
}

void MainWindow::remoteAccessLoadLocalTraceSubsetSlot(
    QString absolutePath, QString start, QString end, QString numberFormat, uint& traceId)
{
    openForRemoteControl({ localTrace(absolutePath), false, subsetOf(start, end, numberFormat) }, traceId);
}

void MainWindow::remoteAccessLoadRemoteTraceSlot(QString fileName, QString serverName, uint portNumber, uint& traceId)
{
    openForRemoteControl({ remoteTrace(fileName, serverName, portNumber), false, {} }, traceId);
}

void MainWindow::remoteAccessLoadRemoteTraceSubsetSlot(QString fileName, QString serverName, uint portNumber,
    QString start, QString end, QString numberFormat, uint& traceId)
{
    openForRemoteControl(
        { remoteTrace(fileName, serverName, portNumber), false, subsetOf(start, end, numberFormat) }, traceId);
}

void MainWindow::closeDefaultOpenDialog() const
{
    const QList<QPointer<QWidget>> dialogs = m_openDialogs;
    for (const QPointer<QWidget>& dialog : dialogs) {
        if (dialog && dialog->isVisible())
            dialog->close();
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    forceCloseAllViews();
    closeAllOpenDialogs();
    if (!pruneClosedWindows()) {
        // Something refused to close: the program goes on.
        event->ignore();
        return;
    }
    stopLastViewTimer();
    QApplication::setQuitOnLastWindowClosed(true);
    QMainWindow::closeEvent(event);
    QCoreApplication::quit();
}

void MainWindow::stopLastViewTimer()
{
    if (m_lastViewTimer)
        m_lastViewTimer->stop();
}
