#include "view/TraceView.h"

#include "view/DisplayClassName.h"
#include "view/OpenTraceErrorWarningDialog.h"
#include "view/PartialLoadingDialog.h"
#include "view/SocketErrorText.h"
#include "view/TraceViewRemoteAccess.h"
#include "view/ViewHost.h"

#include "display/ZoomDisplay/ZoomMainWidget.h"
#include "display/shared/DisplayPluginInterface.h"
#include "remote/RemoteAccess.h"
#include "settings/ApplicationSettings.h"
#include "settings/DummyDisplaySettings.h"
#include "settings/LayoutSettings.h"
#include "shared/ServerConnection.h"
#include "shared/trace/TraceDb.h"
#include "utils/WidgetUtils.h"

#include <QAbstractButton>
#include <QAction>
#include <QDebug>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace {

constexpr const char* successfullyLoaded = "Successfully loaded trace";
constexpr const char* supportAddress = "support@orvane.org";
constexpr int settingsDelayMs = 100;
// Menu priorities: a listed plug-in lies within these; the hidden one is
// registered with an invisible action.
constexpr int lowestPriority = -100;
constexpr int highestPriority = 9999;
constexpr int hiddenPriority = 10000;
// The server feature that the message and I/O summary timelines need.
constexpr std::uint16_t summaryTimelineFeature = 3;

QIcon traceViewIcon(bool remote)
{
    return QIcon(
        remote ? QStringLiteral(":/icons/misc-gui/server_small.png") : QStringLiteral(":/icons/dialogs/tracefile.png"));
}

bool isRemoteSession(const TraceDb& trace)
{
    const std::shared_ptr<ServerConnection>& server = trace.impl()->serverConnection();
    return server && !server->isInternal();
}

} // namespace

TraceView::TraceView(ViewHost* host, std::shared_ptr<TransactionalServerConnection> connection,
    std::vector<DisplayPluginInterface*> plugins, ApplicationSettings* settings, uint sessionId, QByteArray preferences)
    : BaseTraceView(host, std::move(plugins), settings)
    , m_preferences(std::move(preferences))
{
    const std::vector<DisplaySettingsProvider*> providers(displayPrototypes().begin(), displayPrototypes().end());
    QueryCache* cache = host ? &host->queryCache() : nullptr;
    m_traceDb = std::make_shared<TraceDb>(*settings, providers, m_undoStack.data(), cache, std::move(connection));
    m_layoutSettings = &traceSettings()->layout();
    m_remoteAccess = std::make_unique<TraceViewRemoteAccess>(this, sessionId, m_traceDb);
    if (m_remoteAccess->traceDb())
        m_traceDb->impl()->setSessionNumber(sessionId);
    setWindowIcon(traceViewIcon(isRemoteSession(*m_traceDb)));
    setupWindow();
}

TraceView::TraceView(const TraceView& source)
    : BaseTraceView(source.host(), source.displayPrototypes(), source.applicationSettings())
    , m_fileName(source.m_fileName)
    , m_preferences(source.m_preferences)
    , m_connected(source.m_connected)
    , m_settingsApplied(source.m_settingsApplied)
    , m_loadPartially(source.m_loadPartially)
    , m_eventsRequested(source.m_eventsRequested)
{
    m_copiedToClone = source.m_copiedToClone;
    m_traceDb = std::make_shared<TraceDb>(*source.m_traceDb, m_undoStack.data(), false);
    m_layoutSettings = &traceSettings()->layout();
    const uint id = source.sessionId();
    m_remoteAccess = std::make_unique<TraceViewRemoteAccess>(this, id, m_traceDb);
    if (m_remoteAccess->traceDb())
        m_traceDb->impl()->setSessionNumber(id);
    setWindowIcon(source.windowIcon());
    setupWindow();
}

TraceView::~TraceView()
{
    tearDownDisplays();
    if (m_subsetDialog)
        m_subsetDialog->close();
    m_traceDb->unregisterView(traceModelView());
    m_remoteAccess.reset();
}

QSize TraceView::sizeHint() const
{
    return { 800, 600 };
}

TraceSettings* TraceView::traceSettings() const
{
    return &m_traceDb->impl()->effectiveSettings();
}

uint TraceView::sessionId() const
{
    return m_remoteAccess ? m_remoteAccess->sessionId() : 0;
}

bool TraceView::traceHoldsEventsAndSamples() const
{
    TraceFeatureFlags features;
    features.setTraceFeatures(m_traceDb->impl()->openReply().traceFeatures);
    return features.second && features.third;
}

void TraceView::updateTitle()
{
    setViewTitle(tr("Trace View"), m_traceDb->impl()->traceLocation());
}

void TraceView::setupWindow()
{
    TraceDbImpl* impl = m_traceDb->impl();
    impl->setBackgroundBrush(QBrush(palette().color(QPalette::Current, QPalette::Base)));

    TraceSettings* settings = traceSettings();
    connect(settings, &TraceSettings::saved, this, &TraceView::traceSettingSavedSlot);
    connect(settings, &TraceSettings::importFinished, this, &TraceView::restoredSlot);
    connect(settings, &TraceSettings::settingChanged, this,
        [this] { setWindowModified(traceSettings()->hasUnsavedChanges()); });

    connect(m_traceDb.get(), &TraceDb::socketDisconnected, this, &TraceView::closeSlot);
    connect(m_traceDb.get(), &TraceDb::capabilityCheckSucceeded, this, &TraceView::socketConnected);
    connect(m_traceDb.get(), &TraceDb::socketError, this, &TraceView::socketError);
    connect(m_traceDb.get(), &TraceDb::loadingStateUpdate, this, &TraceView::loadingStateUpdate);
    connect(m_traceDb.get(), &TraceDb::openTraceErrorWarningDialog, this, &TraceView::openTraceErrorWarningDialog);

    m_traceDb->registerView(traceModelView());

    if (m_remoteAccess->traceDb()) {
        m_remoteAccess->connectHooks(RemoteAccess::instance());
        connect(this, &TraceView::loadingStateChanged, RemoteAccess::instance(), [this](int percentage) {
            if (percentage < 0)
                RemoteAccess::instance()->setLoadingFailed(sessionId());
            else
                RemoteAccess::instance()->setLoadingProgress(static_cast<uint>(percentage), sessionId());
        });
    }

    setupMenuBar();
    addDisplaysToolBar();

    statusBar()->show();
    m_progressBar = new QProgressBar(this);
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);

    m_stopAndShowButton = new QPushButton(tr("Stop && Show"), this);
    m_stopAndShowButton->setIcon(style()->standardIcon(QStyle::SP_BrowserStop));
    m_stopAndShowButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_stopAndShowButton->setToolTip(
        tr("Abort the loading process and display the data that has been loaded until now (Esc)"));
    connect(m_stopAndShowButton, &QPushButton::clicked, this, &TraceView::cancelLoading);
    auto* escape = new QShortcut(QKeySequence(QStringLiteral("Escape")), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (m_stopAndShowButton)
            m_stopAndShowButton->click();
    });
    statusBar()->addPermanentWidget(m_progressBar, 1);
    statusBar()->addPermanentWidget(m_stopAndShowButton, 2);

    setupDisplayLayout();
    addLoadingPreview();

    setMinimumSize(300, 200);
    if (m_layoutSettings->size().isValid())
        resize(m_layoutSettings->size());
    updateTitle();
    if (ViewHost* owner = host())
        owner->addView(this);
    setVisible(true);
}

void TraceView::addTraceActions()
{
    // Rebuilt when loading has finished, which enables the entries that
    // need the loaded trace.
    BaseTraceView::addTraceActions(m_traceMenu, { m_traceDb });
}

void TraceView::addTraceMenuActions(const QPointer<QMenu>& traceMenu)
{
    BaseTraceView::addTraceActions(traceMenu, { m_traceDb });
}

void TraceView::showDisplay(const QPointer<QAction>& action)
{
    if (!action)
        return;
    auto* plugin = qobject_cast<DisplayPluginInterface*>(action->parent());
    if (!plugin)
        return;
    openDisplayAction(plugin, action->isChecked(), action, m_traceDb.get());
}

void TraceView::viewPreferences()
{
    saveLayoutSettings();
    if (ViewHost* owner = host())
        owner->viewPreferences(this);
}

void TraceView::saveSettings()
{
    TraceSettings* settings = traceSettings();
    if (settings->isBusy())
        return;
    saveLayoutSettings();
    if (settings->saveLocation() == TraceSettings::LocalDefaultFile)
        settings->setSaveLocation(TraceSettings::ServerFile);
    settings->save();
}

void TraceView::openTrace(const LoadedTraceInfo& loadedTraceInfo)
{
    m_fileName = loadedTraceInfo.path;
    m_eventsRequested = false;
    m_loadPartially = loadedTraceInfo.loadPartially;
    m_showPartialLoadingDialog = loadedTraceInfo.loadPartially;
    TraceDbImpl* impl = m_traceDb->impl();
    if (loadedTraceInfo.isRemote()) {
        if (m_connected)
            return;
        const int result = impl->connectToServer(*loadedTraceInfo.server);
        if (result == 0)
            return;
        const QString text = result == 2 ? tr("Failed to create socket")
            : result == 3 ? tr("Could not find the Plink executable, please check your Putty installation.")
            : result == 1 ? tr("Error")
                          : QString();
        showCritical(tr("Error"), text);
        return;
    }
    // Comparison sessions belong to the comparison view. Reported here
    // rather than thrown: this runs in slots.
    if (m_fileName.endsWith(QStringLiteral(".ocompare"), Qt::CaseInsensitive)) {
        showCritical(tr("Error"), tr("May not open comparison sessions with a trace view!"), true);
        emit loadingStateChanged(-1);
        emit closeMe();
        return;
    }
    ServerConfiguration internal;
    internal.server.clear();
    impl->connectToServer(internal);
}

void TraceView::socketConnected()
{
    m_connected = true;
    if (m_fileName.isEmpty())
        return;
    TraceDbImpl* impl = m_traceDb->impl();
    impl->fileBasedSettings().setBasePath(FileBasedSettings::basePathOf(m_fileName));
    impl->openTrace(m_fileName, m_loadPartially);
}

void TraceView::closeSlot()
{
    traceSettings()->setServerWritable(false);
    m_connected = false;
    emit closeMe();
}

void TraceView::socketError(QAbstractSocket::SocketError socketError)
{
    // One report per view: the connection's later errors find it closing.
    if (m_connectionFailed)
        return;
    m_connectionFailed = true;
    TraceDbImpl* impl = m_traceDb->impl();
    const QString title = impl->isTraceLoaded() ? tr("Socket Error")
                                                : tr("Socket Error while connecting to %1").arg(impl->traceLocation());
    showCritical(title, socketErrorText(socketError), true);
    traceSettings()->setServerWritable(false);
    m_connected = false;
    emit closeMe();
    RemoteAccess::instance()->setLoadingFailed(sessionId());
}

void TraceView::openTraceErrorWarningDialog(QString fileName, int errorType, QString message)
{
    if (m_progressBar) {
        m_progressBar->setValue(100);
        m_progressBar->show();
    }
    const QString text = OpenTraceErrorWarningDialog::errorText(
        fileName, static_cast<std::uint32_t>(errorType), OpenTraceErrorWarningDialog::shortenedMessage(message));
    if (text.isEmpty())
        return;
    // The view closes on the error; the box outlives it and, once
    // acknowledged, offers the open dialog again.
    auto* box = new OpenTraceErrorWarningDialog(fileName, static_cast<std::uint32_t>(errorType), message);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QDialog::finished, box,
        [box, owner = host(), ownerObject = QPointer<QObject>(host() ? host()->hostObject() : nullptr)] {
            if (box->showOpenDialog() && ownerObject)
                owner->showOpenTraceDialog(0, nullptr);
        });
    box->open();
}

void TraceView::loadingStateUpdate(QString statusString, int percentage, double time, int errorCode)
{
    if (errorCode != 0) {
        emit loadingStateChanged(-1);
        removeLoadingControls();
        delete m_stopAndShowButton;
        m_stopAndShowButton = nullptr;
        statusBar()->showMessage(statusString);
        emit closeMe();
    }
    if (percentage < 100) {
        if (m_progressBar) {
            emit loadingStateChanged(percentage);
            updateLoadingProgress(percentage, time);
        }
        return;
    }
    if (percentage > 100 || statusString != QLatin1String(successfullyLoaded))
        return;
    if (!m_eventsRequested) {
        if (m_progressBar) {
            m_progressBar->setValue(0);
            m_progressBar->hide();
        }
        if (m_loadingPreview)
            m_loadingPreview->hide();
        downloadAndApplyTraceSettings();
        return;
    }
    statusBar()->showMessage(statusString);
    finishLoading();
    if (!m_fileName.isEmpty()) {
        LoadedTraceInfo recent;
        if (isRemoteSession(*m_traceDb))
            recent.server = m_traceDb->serverConfiguration();
        recent.path = m_fileName;
        recent.loadPartially = m_loadPartially;
        applicationSettings()->addRecentTraceFile(recent);
    }
    emit loadingStateChanged(100);
}

void TraceView::addLoadingPreview()
{
    // The settings live as long as the strip.
    auto* settings = new DummyDisplaySettings;
    m_loadingPreview = new ZoomMainWidget(*settings, true, m_centralArea);
    settings->setParent(m_loadingPreview);
    m_loadingPreview->setFixedHeight(50);
    m_loadingPreview->hide();
    connect(m_loadingPreview, &ZoomMainWidget::thumbnailShown, m_loadingPreview, [this] {
        if (m_loadingPreview && m_progressBar && m_progressBar->isVisible())
            m_loadingPreview->show();
    });
    if (auto* layout = qobject_cast<QVBoxLayout*>(m_centralArea->layout()))
        layout->insertWidget(0, m_loadingPreview);
}

void TraceView::updateLoadingProgress(int percentage, double time)
{
    if (m_loadingPreview) {
        m_loadingPreview->setTraceDb(m_traceDb.get());
        m_loadingPreview->setLoadingProgress(time);
    }
    if (m_progressBar && m_progressBar->value() < percentage) {
        m_progressBar->setValue(percentage);
        m_progressBar->show();
    }
}

void TraceView::removeLoadingControls()
{
    delete m_progressBar;
    m_progressBar = nullptr;
    delete m_loadingPreview;
    m_loadingPreview = nullptr;
}

void TraceView::finishLoading()
{
    if (!m_stopAndShowButton)
        return;
    removeLoadingControls();
    TraceDbImpl* impl = m_traceDb->impl();
    const ContextData& context = impl->context();
    if (context.stopTime - context.startTime <= 0) {
        emit loadingStateChanged(-1);
        showCritical(tr("Empty Trace File"),
            tr("There are no data available. Please check your trace file (see the manual of your program monitor "
               "for further details) or contact ")
                + QLatin1String(supportAddress) + QLatin1Char('.'),
            true);
        setCloseConfirmed(true);
        close();
        return;
    }
    if (!impl->isTraceLoaded())
        return;
    addConnectedLabel();
    delete m_stopAndShowButton;
    m_stopAndShowButton = nullptr;
    registerDisplays();
    downloadAndApplyTraceSettings();
    m_pendingTransactionsBar->hide();
    statusBar()->setMaximumHeight(QFontMetrics(statusBar()->font()).height() + 5);
    if (m_fileMenu) {
        m_fileMenu->clear();
        addFileActions(m_fileMenu);
    }
    if (m_traceMenu) {
        m_traceMenu->clear();
        addTraceActions();
    }
    addEventModeButton(&impl->openReply());
}

void TraceView::addConnectedLabel()
{
    if (!isRemoteSession(*m_traceDb))
        return;
    const ServerConfiguration server = m_traceDb->serverConfiguration();
    m_connectedLabel
        = new QLabel(tr("Connected: %1").arg(server.description.isEmpty() ? server.server : server.description), this);
    m_connectedLabel->setFixedHeight(QFontMetrics(statusBar()->font()).height());
    const CapabilityData& capabilities = m_traceDb->impl()->capabilities();
    QString toolTip = server.toolTip() + tr("\nServer Version: ")
        + QStringLiteral("%1.%2.%3")
              .arg(capabilities.version[0])
              .arg(capabilities.version[1])
              .arg(capabilities.version[2]);
    if (capabilities.workerCount != 0)
        toolTip += tr("\nNumber of analysis tasks: ") + QString::number(capabilities.workerCount);
    m_connectedLabel->setToolTip(toolTip);
    statusBar()->addPermanentWidget(m_connectedLabel);
}

std::vector<DisplayPluginInterface*> TraceView::chartPluginsFor(
    const std::vector<DisplayPluginInterface*>& plugins, bool summaryTimelinesSupported)
{
    std::vector<DisplayPluginInterface*> chosen;
    for (DisplayPluginInterface* plugin : plugins) {
        if (!plugin)
            continue;
        const QString className = displayClassName(plugin);
        if (!summaryTimelinesSupported
            && (className == QLatin1String("IoSummaryTimelineDisplay")
                || className == QLatin1String("MessageSummaryTimelineDisplay")))
            continue;
        if (plugin->layoutKind() != DisplayPluginInterface::ChartLayout
            && plugin->layoutKind() != DisplayPluginInterface::TimelineLayout)
            continue;
        const int priority = plugin->displayNumber();
        if ((priority < lowestPriority || priority > highestPriority) && priority != hiddenPriority) {
            qWarning().noquote() << QStringLiteral("Display Plugin \"%1\" has an incorrect menuPriority value of %2. "
                                                   "Ignored.")
                                        .arg(className)
                                        .arg(priority);
            continue;
        }
        chosen.push_back(plugin);
    }
    std::stable_sort(chosen.begin(), chosen.end(), [](DisplayPluginInterface* left, DisplayPluginInterface* right) {
        return left->displayNumber() < right->displayNumber();
    });
    return chosen;
}

void TraceView::registerDisplays()
{
    const auto& features = m_traceDb->impl()->capabilities().features;
    const bool summaryTimelines = features.contains(summaryTimelineFeature);
    for (DisplayPluginInterface* plugin : displayPrototypes()) {
        if (!plugin || plugin->layoutKind() != DisplayPluginInterface::ZoomLayout)
            continue;
        std::unique_ptr<DisplayPluginInterface> display = plugin->createDisplay();
        if (!display || !display->widget())
            continue;
        QToolBar* bar = addToolBar(plugin->name());
        bar->setObjectName(QString(plugin->name()).remove(QLatin1Char('&')));
        QAction* toggle = bar->toggleViewAction();
        toggle->setIcon(plugin->icon());
        if (m_toolbarsMenu)
            m_toolbarsMenu->addAction(toggle);
        m_toolBarToggles.insert(bar, toggle);
        display->setStatusBar(statusBar());
        display->setTraceDb(m_traceDb.get());
        const int side = 1 + std::min(m_displaysToolBar->width(), m_displaysToolBar->height());
        bar->setMinimumSize(side, side);
        bar->addWidget(display->widget());
        display->attached();
        m_toolBarDisplays.append(display.release());
    }
    m_chartPlugins = chartPluginsFor(displayPrototypes(), summaryTimelines);
    const ContextData& context = m_traceDb->impl()->context();
    for (DisplayPluginInterface* plugin : m_chartPlugins)
        createDisplayAction(plugin, &context);
    insertDisplaySeparators();
    emit updateChartMenu();
}

void TraceView::cancelLoading()
{
    connect(m_traceDb.get(), &TraceDb::loadingCanceled, this, &TraceView::loadingCanceled, Qt::UniqueConnection);
    m_traceDb->impl()->abortLoad();
}

void TraceView::loadingCanceled(bool success)
{
    if (!success)
        showCritical(tr("Error"), tr("Canceling failed"));
}

void TraceView::shutdownServerSlot()
{
    auto* question = new QMessageBox(QMessageBox::Question, QString(),
        tr("Are you sure you want to shutdown the remote server?"), QMessageBox::Yes | QMessageBox::No, this);
    question->setDefaultButton(QMessageBox::No);
    question->setAttribute(Qt::WA_DeleteOnClose);
    connect(question, &QMessageBox::finished, this, [this, question] {
        if (question->clickedButton() == question->button(QMessageBox::Yes))
            m_traceDb->impl()->shutdownServer();
    });
    question->open();
}

void TraceView::downloadAndApplyTraceSettings()
{
    if (m_settingsApplied) {
        QTimer::singleShot(settingsDelayMs, Qt::PreciseTimer, this, &TraceView::applyTraceSettings);
        return;
    }
    FileBasedSettings& fileSettings = m_traceDb->impl()->fileBasedSettings();
    connect(&fileSettings, &FileBasedSettings::testStorageLocationFinished, this, &TraceView::applyTraceSettings);
    fileSettings.testStorageLocation();
}

QString TraceView::settingsErrorText(int code)
{
    static constexpr std::array<const char*, 10> texts {
        QT_TRANSLATE_NOOP("QObject", "Cannot initialize local storage directory."),
        QT_TRANSLATE_NOOP("QObject", "Cannot read from storage location."),
        QT_TRANSLATE_NOOP("QObject", "Cannot read local settings."),
        QT_TRANSLATE_NOOP("QObject", "Cannot write local settings."),
        QT_TRANSLATE_NOOP("QObject", "Cannot read this version of preference file."),
        QT_TRANSLATE_NOOP("QObject", "Cannot read this QDataStream version of preference file."),
        QT_TRANSLATE_NOOP("QObject", "Cannot read the preference file content."),
        QT_TRANSLATE_NOOP("QObject", "Cannot export preferences file."),
        QT_TRANSLATE_NOOP("QObject", "Cannot import preferences file."),
        QT_TRANSLATE_NOOP("QObject", "Cannot decode the supposedly base64 stream."),
    };
    if (code < 0 || code >= static_cast<int>(texts.size()))
        return QObject::tr("Unknown trace settings error.");
    return QObject::tr(texts[static_cast<std::size_t>(code)]);
}

void TraceView::applyTraceSettings()
{
    TraceSettings* settings = traceSettings();
    BaseError* error = settings->error();
    if (error->isActive()) {
        showCritical(tr("Error while initializing Settings"), error->displayText() + tr(" Ignoring."));
        error->clear();
    }
    TraceDbImpl* impl = m_traceDb->impl();
    if (!m_settingsApplied) {
        if (!m_preferences.isEmpty())
            settings->applyVariantMap(m_preferences);
        else
            settings->load();
        impl->regroupStates();
        m_settingsApplied = true;
    }
    if (error->isActive()) {
        showCritical(tr("Load Preferences"), settingsErrorText(error->code()));
        error->clear();
    }
    if (!m_eventsRequested) {
        updateLoadingProgress(0, -1.0);
        if (m_eventsRequested)
            return;
        m_eventsRequested = true;
        updateTitle();
        if (m_loadPartially) {
            if (m_showPartialLoadingDialog) {
                openSubsetDialog();
                return;
            } else {
                settings->general().restoreState(m_partialGeneralSettings);
                settings->general().setPartialLoadedTimeRange({ m_partialTimeRange.first, m_partialTimeRange.second });
                m_traceDb->loadEvents();
            }
        } else {
            ProcessFilter everything = *impl->processFilters().front();
            everything.name = QObject::tr("None");
            const std::optional<TimeRange> range = requestedTicks();
            impl->loadEvents(range ? range->begin : 0.0, range ? range->end : 0.0, range.has_value(), everything, {},
                {}, true, true, true);
        }
    }
    restoredSlot();
}

void TraceView::setRequestedTimeRange(const RequestedTimeRange& range)
{
    if (m_traceDb->impl()->isTraceLoaded())
        throw std::invalid_argument("May not change trace time range after trace has been opened!");
    m_requestedTimeRange = range;
}

std::optional<TimeRange> TraceView::requestedTicks() const
{
    if (!m_requestedTimeRange)
        return std::nullopt;
    const std::optional<TimeRange> ticks = m_requestedTimeRange->ticksWithin(m_traceDb->context());
    if (!ticks) {
        qWarning().noquote() << QStringLiteral("The requested time range %1 to %2 %3 is not within the trace %4: "
                                               "loading the whole trace.")
                                    .arg(m_requestedTimeRange->start)
                                    .arg(m_requestedTimeRange->end)
                                    .arg(
                                        m_requestedTimeRange->inSeconds ? QStringLiteral("s") : QStringLiteral("ticks"))
                                    .arg(m_fileName);
    }
    return ticks;
}

void TraceView::openSubsetDialog()
{
    // The view waits hidden; the dialog starts the load when accepted.
    hide();
    m_subsetDialog = new PartialLoadingDialog(m_traceDb);
    connect(m_subsetDialog, &QDialog::accepted, this, &TraceView::restoredSlot);
    connect(m_subsetDialog, &QDialog::rejected, this, &QWidget::close);
    m_subsetDialog->open();
}

void TraceView::restoredSlot()
{
    for (const QPointer<QMenu>& menu : { m_fileMenu, m_editMenu, m_chartMenu, m_traceMenu }) {
        if (menu)
            menu->setEnabled(false);
    }
    m_restoring = true;
    applyWindowGeometry();
    if (m_traceDb->impl()->isTraceLoaded())
        restoreLayout();
    traceSettings()->clearModified();
    m_restoring = false;
}

void TraceView::applyWindowGeometry()
{
    if (m_geometryApplied)
        return;
    m_geometryApplied = true;
    const bool restoring = m_restoring;
    m_restoring = true;
    QSize size = m_layoutSettings->size();
    if (size.width() < minimumWidth() || size.height() < minimumHeight())
        size = minimumSize();
    setGeometry(utils::fitIntoScreen(QRect(m_layoutSettings->position(), size), nullptr));
    TraceSettings* settings = traceSettings();
    if (settings->saveLocation() == TraceSettings::LocalDefaultFile && m_layoutSettings->isMaximized())
        m_layoutSettings->setMaximized(false);
    if (m_layoutSettings->isMaximized())
        showMaximized();
    else
        showNormal();
    m_restoring = restoring;
}

void TraceView::traceSettingSavedSlot(TraceSettings::SaveState saveState)
{
    TraceSettings* settings = traceSettings();
    if (settings->error()->isActive())
        qDebug() << settings->error()->displayText();
    if (saveState == TraceSettings::Success) {
        settings->clearModified();
        emit settingsSaved();
    } else if (saveState == TraceSettings::Failure) {
        showCritical(tr("Error"), tr("Cannot save preferences. No write access."));
    }
}

QPointer<QMessageBox> TraceView::showCritical(const QString& title, const QString& text, bool outliveView)
{
    auto* box = new QMessageBox(QMessageBox::Critical, title, text, QMessageBox::Ok, outliveView ? nullptr : this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return box;
}
