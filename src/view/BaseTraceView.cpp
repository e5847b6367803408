#include "view/BaseTraceView.h"

#include "view/DisplayClassName.h"
#include "view/DisplayLayout.h"
#include "view/DisplayLayoutBaseLeaf.h"
#include "view/DisplayLayoutGeneralLeaf.h"
#include "view/DisplayLayoutItem.h"
#include "view/DisplayLayoutRestoreContext.h"
#include "view/DisplayLayoutTimelineLeaf.h"
#include "view/SingleDisplayView.h"
#include "view/TimelineContainerInterface.h"
#include "view/ViewHost.h"

#include "display/shared/ContextViewInterface.h"
#include "display/shared/DisplayPluginInterface.h"
#include "query/context/ContextData.h"
#include "remote/RemoteAccess.h"
#include "settings/ApplicationSettings.h"
#include "settings/DisplaySettings.h"
#include "settings/TraceSettings.h"
#include "shared/trace/TraceDb.h"
#include "widgets/DialogButtonDecorator.h"

#include <QAction>
#include <QFont>
#include <QFontMetrics>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolBar>
#include <QUndoStack>

#include <QSignalBlocker>

#include <algorithm>
#include <array>
#include <limits>

namespace {

const QLatin1String registryContextViewClass("ContextInformationDisplay");
const QLatin1String registryContainerClass("TimelineContainerDisplay");
const QLatin1String registryTimeAxisClass("TimeScaleDisplay");

// Neighbouring menu priorities further apart than this start a new group.
constexpr int displayGroupDistance = 9;

// The displays an event kind feeds; their actions are off for a trace
// without such events.
constexpr std::array<const char*, 3> messageDisplays { "MessageSummaryTimelineDisplay", "MessageSummaryDisplay",
    "CommunicationMatrixDisplay" };
constexpr std::array<const char*, 2> ioDisplays { "IoSummaryTimelineDisplay", "IoSummaryDisplay" };
constexpr std::array<const char*, 1> collectiveDisplays { "CollectiveOperationSummaryDisplay" };

template <std::size_t N> bool isOneOf(const QString& className, const std::array<const char*, N>& names)
{
    return std::any_of(
        names.begin(), names.end(), [&className](const char* name) { return className == QLatin1String(name); });
}

// Whether the trace has the events the display of that class shows.
bool hasEventsFor(const QString& className, const ContextData* context)
{
    if (!context)
        return true;
    const ContextData::EventCounts& counts = context->eventCounts;
    if (isOneOf(className, messageDisplays))
        return counts.messageEvents > 0;
    if (isOneOf(className, ioDisplays))
        return counts.fileIoEvents > 0;
    if (isOneOf(className, collectiveDisplays))
        return counts.collectiveEvents > 0;
    return true;
}

// The display plug-in an action belongs to: its parent, the prototype.
DisplayPluginInterface* pluginOf(const QAction* action)
{
    return action ? qobject_cast<DisplayPluginInterface*>(action->parent()) : nullptr;
}

// Moves the action before the first one of a higher menu priority; equal
// priorities keep the order of creation.
void orderByPriority(QWidget* owner, QAction* action, int priority)
{
    for (QAction* other : owner->actions()) {
        const DisplayPluginInterface* plugin = pluginOf(other);
        if (other != action && plugin && plugin->displayNumber() > priority) {
            owner->insertAction(other, action);
            return;
        }
    }
}

bool isListed(const DisplayPluginInterface* plugin)
{
    return plugin->displayNumber() != DisplayPluginInterface::unlistedDisplayNumber;
}

TraceSettings* settingsOf(TraceDb* traceDb)
{
    return traceDb ? &traceDb->impl()->effectiveSettings() : nullptr;
}

} // namespace

const char* const BaseTraceView::noEventsToolTip
    = QT_TRANSLATE_NOOP("BaseTraceView", "Trace contains no events for this display.");

BaseTraceView::BaseTraceView(
    ViewHost* host, std::vector<DisplayPluginInterface*> prototypes, ApplicationSettings* applicationSettings)
    : BaseView(
        host ? qobject_cast<QWidget*>(host->hostObject()) : nullptr, host, std::move(prototypes), applicationSettings)
    , m_undoStack(new QUndoStack(this))
{
    m_pendingTransactionsBar = new QProgressBar(this);
    m_pendingTransactionsBar->setMinimum(0);
    m_pendingTransactionsBar->setMaximum(1);
    m_pendingTransactionsBar->setMaximumWidth(300);
    m_pendingTransactionsBar->setAttribute(Qt::WA_MacSmallSize);
    m_pendingTransactionsBar->setMaximumHeight(QFontMetrics(statusBar()->font()).height());
    m_pendingTransactionsBar->setTextVisible(false);
    m_pendingTransactionsBar->hide();
    statusBar()->addPermanentWidget(m_pendingTransactionsBar, 0);

    // The context view, when its kind is registered; the view owns it.
    if (DisplayPluginInterface* prototype = displayPlugin(registryContextViewClass)) {
        std::unique_ptr<DisplayPluginInterface> contextView = prototype->createDisplay();
        if (contextView && contextView->object()) {
            contextView->object()->setParent(this);
            m_contextView = contextView.release()->object();
        }
    }
    if (ContextViewInterface* contextView = contextViewInterface()) {
        QPointer<BaseTraceView> self(this);
        contextView->setShowRequestHandler([self] { return self && self->showContextView(false); });
        connectUniqueDisplaySignals(m_contextView);
    }
}

// The subclass's destructor has torn the displays down while the trace
// still existed.
BaseTraceView::~BaseTraceView() = default;

QUndoStack* BaseTraceView::undoStack() const
{
    return m_undoStack;
}

QProgressBar* BaseTraceView::pendingTransactionsBar() const
{
    return m_pendingTransactionsBar;
}

DisplayPluginInterface* BaseTraceView::timelineContainer() const
{
    return qobject_cast<DisplayPluginInterface*>(m_timelineContainer.data());
}

DisplayPluginInterface* BaseTraceView::contextView() const
{
    return qobject_cast<DisplayPluginInterface*>(m_contextView.data());
}

TimelineContainerInterface* BaseTraceView::containerInterface() const
{
    return timelineContainerOf(timelineContainer());
}

ContextViewInterface* BaseTraceView::contextViewInterface() const
{
    return dynamic_cast<ContextViewInterface*>(contextView());
}

QList<SingleDisplayView*> BaseTraceView::undockedWindows() const
{
    QList<SingleDisplayView*> windows;
    for (const auto& entry : m_undockedWindows) {
        if (entry.second.window)
            windows.append(entry.second.window);
    }
    return windows;
}

QSet<DisplayPluginInterface*> BaseTraceView::displays() const
{
    QSet<DisplayPluginInterface*> result;
    if (m_displayLayout) {
        for (DisplayPluginInterface* display : m_displayLayout->displays())
            result.insert(display);
    }
    if (TimelineContainerInterface* container = containerInterface()) {
        for (DisplayPluginInterface* display : container->containerLayout().displays())
            result.insert(display);
    }
    for (DisplayPluginInterface* display : m_toolBarDisplays)
        result.insert(display);
    for (SingleDisplayView* window : undockedWindows())
        result.unite(window->displays());
    result.remove(nullptr);
    return result;
}

void BaseTraceView::updateWindowMenu()
{
    const QPointer<QAction> logo = logoDisplayAction();
    if (ViewHost* owner = host())
        owner->fillWindowMenu(m_windowMenu, m_toolbarsMenu, logo);
}

QPointer<QAction> BaseTraceView::createDisplayAction(DisplayPluginInterface* prototype, const ContextData* context)
{
    if (!prototype || !prototype->object())
        return {};
    auto* action = new QAction(prototype->name(), prototype->object());
    if (prototype->isUnique()) {
        connect(action, &QAction::toggled, action,
            [action](bool checked) { action->setToolTip((checked ? tr("Hide ") : tr("Show ")) + action->text()); });
        action->setCheckable(true);
    }
    const QString className = displayClassName(prototype);
    if (className == registryContextViewClass) {
        action->setCheckable(true);
        if (m_contextView)
            m_uniqueDisplayActions.insert(m_contextView, action);
    }
    QPointer<BaseTraceView> self(this);
    QPointer<QAction> guarded(action);
    connect(action, &QAction::triggered, this, [self, guarded] {
        if (self)
            self->showDisplay(guarded);
    });
    action->setShortcut(QKeySequence(prototype->shortcutText(), QKeySequence::NativeText));
    action->setIcon(prototype->icon());

    const bool available = hasEventsFor(className, context);
    action->setEnabled(available);
    action->setToolTip(available ? QString() : tr(noEventsToolTip));

    const int priority = prototype->displayNumber();
    if (m_chartMenu) {
        m_chartMenu->addAction(action);
        m_chartMenu->setToolTipsVisible(true);
        orderByPriority(m_chartMenu, action, priority);
    }
    if (m_displaysToolBar) {
        m_displaysToolBar->addAction(action);
        orderByPriority(m_displaysToolBar, action, priority);
    }
    if (!isListed(prototype))
        action->setVisible(false);
    return guarded;
}

void BaseTraceView::setupMenuBar()
{
    if (const QPointer<QAction> logo = logoDisplayAction())
        connect(logo, &QAction::triggered, this, [this, logo] { showDisplay(logo); });
    m_toolbarsMenu = new QMenu(tr("&Toolbars"), this);
    m_toolbarsMenu->setIcon(QIcon(QStringLiteral(":/icons/menus/toolbar.png")));
    QMenuBar* bar = menuBar();
    m_fileMenu = bar->addMenu(tr("&File"));
    m_editMenu = bar->addMenu(tr("&Edit"));
    m_chartMenu = bar->addMenu(tr("&Chart"));
    m_traceMenu = bar->addMenu(tr("T&race"));
    m_windowMenu = bar->addMenu(tr("&Window"));
    ViewHost* owner = host();
    if (owner)
        owner->addToolsMenu(bar, traceDb().get());
    m_helpMenu = bar->addMenu(tr("&Help"));
    addFileActions(m_fileMenu);
    if (m_undoStack && m_editMenu)
        addUndoRedoActions(m_undoStack, m_editMenu);
    addTraceActions();
    updateWindowMenu();
    if (owner)
        owner->addHelpMenu(m_helpMenu);
}

void BaseTraceView::addDisplaysToolBar()
{
    QToolBar* charts = addToolBar(tr("&Charts"));
    charts->setObjectName(QStringLiteral("Charts"));
    m_displaysToolBar = charts;
    QAction* chartsToggle = charts->toggleViewAction();
    chartsToggle->setText(charts->objectName());
    chartsToggle->setIcon(QIcon(QStringLiteral(":/icons/menus/chart_toolbar.png")));
    if (m_toolbarsMenu)
        m_toolbarsMenu->addAction(chartsToggle);
    m_toolBarToggles.insert(charts, chartsToggle);
}

void BaseTraceView::insertDisplaySeparators()
{
    if (!m_chartMenu)
        return;
    const QList<QAction*> actions = m_chartMenu->actions();
    for (qsizetype index = actions.size() - 1; index >= 1; --index) {
        QAction* later = actions.at(index);
        const DisplayPluginInterface* laterPlugin = pluginOf(later);
        const DisplayPluginInterface* earlierPlugin = pluginOf(actions.at(index - 1));
        if (!laterPlugin || !earlierPlugin || !isListed(laterPlugin) || !isListed(earlierPlugin))
            continue;
        if (laterPlugin->displayNumber() - earlierPlugin->displayNumber() > displayGroupDistance) {
            m_chartMenu->insertSeparator(later);
            if (m_displaysToolBar)
                m_displaysToolBar->insertSeparator(later);
        }
    }
    m_chartMenu->addSeparator();
}

void BaseTraceView::registerWithTrace(DisplayPluginInterface* display, TraceDb* traceDb)
{
    if (TraceSettings* settings = settingsOf(traceDb))
        settings->registerDisplay(display);
}

void BaseTraceView::restoreFromTrace(DisplayPluginInterface* display, TraceDb* traceDb)
{
    if (TraceSettings* settings = settingsOf(traceDb))
        settings->restoreDisplay(display);
}

void BaseTraceView::announceDisplay(DisplayPluginInterface* display)
{
    RemoteAccess* remote = RemoteAccess::instance();
    if (remote && display && display->settings())
        remote->registerDisplay(display->settings()->instanceId(), sessionId());
}

DisplayPluginInterface* BaseTraceView::openDisplayAction(
    DisplayPluginInterface* display, bool show, QAction* action, TraceDb* traceDb)
{
    if (!display)
        return nullptr;
    if (displayClassName(display) == registryContextViewClass) {
        DisplayPluginInterface* contextView = this->contextView();
        if (!contextView)
            return nullptr;
        if (!show) {
            closeUniqueDisplay(contextView);
            if (QAction* recorded = m_uniqueDisplayActions.value(m_contextView))
                recorded->setChecked(false);
            return nullptr;
        }
        // Shown already (the action was out of step): not a second leaf.
        if (!displays().contains(contextView))
            addDisplay(contextView, traceDb);
        restoreFromTrace(contextView, traceDb);
        m_uniqueDisplayActions.insert(m_contextView, action);
        if (action)
            action->setChecked(true);
        announceDisplay(contextView);
        return contextView;
    }

    if (display->isUnique() && !show) {
        for (auto it = m_uniqueDisplayActions.cbegin(); it != m_uniqueDisplayActions.cend(); ++it) {
            if (it.value() != action)
                continue;
            closeUniqueDisplay(qobject_cast<DisplayPluginInterface*>(it.key()));
            TimelineContainerInterface* container = containerInterface();
            if (container && container->containerLayout().displays().isEmpty())
                closeUniqueDisplay(timelineContainer());
            return nullptr;
        }
        return nullptr;
    }

    if (display->isUnique()) {
        // One instance per view: a show request for a shown one keeps it.
        for (auto it = m_uniqueDisplayActions.cbegin(); it != m_uniqueDisplayActions.cend(); ++it) {
            auto* shown = qobject_cast<DisplayPluginInterface*>(it.key());
            if (action && it.value() == action && shown && displays().contains(shown)) {
                action->setChecked(true);
                return shown;
            }
        }
    }
    std::unique_ptr<DisplayPluginInterface> instance = display->createDisplay();
    if (!instance) {
        if (action && display->isUnique())
            action->setChecked(false);
        return nullptr;
    }
    registerWithTrace(instance.get(), traceDb);
    if (ContextViewInterface* contextView = contextViewInterface())
        contextView->connectDisplay(instance.get());
    if (!placeDisplay(instance.get(), traceDb, {})) {
        // Nowhere to show it: it goes again rather than live unseen.
        qWarning("BaseTraceView::openDisplayAction: no place for a display \"%s\"", qPrintable(display->name()));
        if (action && display->isUnique())
            action->setChecked(false);
        return nullptr;
    }
    DisplayPluginInterface* opened = instance.release();
    restoreFromTrace(opened, traceDb);
    if (display->isUnique()) {
        connectUniqueDisplaySignals(opened->object());
        m_uniqueDisplayActions.insert(opened->object(), action);
        if (action)
            action->setChecked(true);
    }
    announceDisplay(opened);
    return opened;
}

void BaseTraceView::openDisplay(
    DisplayPluginInterface* display, TraceDb* traceDb, const QList<DisplayLayoutItemPosition>& positionStack)
{
    if (!display || !traceDb)
        return;
    registerWithTrace(display, traceDb);
    if (ContextViewInterface* contextView = contextViewInterface())
        contextView->connectDisplay(display);
    addDisplay(display, traceDb, positionStack);
    restoreFromTrace(display, traceDb);
    announceDisplay(display);
}

void BaseTraceView::addDisplay(
    DisplayPluginInterface* display, TraceDb* traceDb, const QList<DisplayLayoutItemPosition>& positionStack)
{
    placeDisplay(display, traceDb, positionStack);
}

bool BaseTraceView::placeDisplay(
    DisplayPluginInterface* display, TraceDb* traceDb, const QList<DisplayLayoutItemPosition>& positionStack)
{
    if (!display)
        return false;
    display->setStatusBar(statusBar());
    if (display->traceDb() != traceDb)
        display->setTraceDb(traceDb);

    switch (display->layoutKind()) {
    case DisplayPluginInterface::ChartLayout: {
        if (!m_displayLayout)
            return false;
        const auto [width, height] = display->relativeSize();
        DisplayLayoutItem* item = m_displayLayout->insertDisplay(
            displayClassName(display), display->placement(), positionStack, width, height);
        if (!item)
            return false;
        attachLeaf(item, new DisplayLayoutGeneralLeaf(item, m_displayLayout->isMovable()), display);
        return true;
    }
    case DisplayPluginInterface::TimelineLayout:
        if (!placeTimelineDisplay(display, positionStack))
            return false;
        addTimeAxis(traceDb);
        return true;
    default:
        // The zoom overview lives in a tool bar of its own.
        return false;
    }
}

bool BaseTraceView::makeTimelineContainer()
{
    if (m_timelineContainer)
        return true;
    if (!m_displayLayout)
        return false;
    DisplayPluginInterface* prototype = displayPlugin(registryContainerClass);
    if (!prototype)
        return false;
    std::unique_ptr<DisplayPluginInterface> made = prototype->createDisplay();
    TimelineContainerInterface* container = timelineContainerOf(made.get());
    if (!container || !made->object())
        return false;
    const std::shared_ptr<TraceDb> trace = traceDb();
    if (TraceSettings* settings = trace ? &trace->impl()->effectiveSettings() : traceSettings())
        container->setLayoutSettings(&settings->layout());
    made->setTraceDb(trace.get());
    made->setStatusBar(statusBar());
    container->containerLayout().setMovable(m_displayLayout->isMovable());

    const auto [width, height] = made->relativeSize();
    DisplayLayoutItem* item
        = m_displayLayout->insertDisplay(registryContainerClass, made->placement(), {}, width, height);
    if (!item)
        return false;
    DisplayPluginInterface* display = made.release();
    m_timelineContainer = display->object();
    attachLeaf(item, new DisplayLayoutGeneralLeaf(item, m_displayLayout->isMovable()), display);
    return true;
}

bool BaseTraceView::placeTimelineDisplay(
    DisplayPluginInterface* display, const QList<DisplayLayoutItemPosition>& positionStack)
{
    if (!makeTimelineContainer())
        return false;
    TimelineContainerInterface* container = containerInterface();
    DisplayLayout& layout = container->containerLayout();
    const auto [width, height] = display->relativeSize();
    DisplayLayoutItem* item
        = layout.insertDisplay(displayClassName(display), display->placement(), positionStack, width, height);
    if (!item)
        return false;
    auto* leaf = new DisplayLayoutTimelineLeaf(item, layout.isMovable());
    QPointer<QObject> containerObject = m_timelineContainer;
    connect(leaf, &DisplayLayoutBaseLeaf::detach, this, [this, containerObject] {
        if (containerObject && containerObject == m_timelineContainer)
            containerInterface()->displayDetached();
    });
    attachLeaf(item, leaf, display);
    container->displayAttached();
    return true;
}

void BaseTraceView::addTimeAxis(TraceDb* traceDb)
{
    DisplayPluginInterface* prototype = displayPlugin(registryTimeAxisClass);
    if (!prototype || timeScaleDisplay() || m_addingTimeAxis)
        return;
    // Adding the axis comes back here; it must not add another.
    m_addingTimeAxis = true;
    std::unique_ptr<DisplayPluginInterface> made = prototype->createDisplay();
    if (made) {
        if (ContextViewInterface* contextView = contextViewInterface())
            contextView->connectDisplay(made.get());
        if (placeDisplay(made.get(), traceDb, {})) {
            DisplayPluginInterface* timeAxis = made.release();
            connectUniqueDisplaySignals(timeAxis->object());
            // Its action, hidden and never checked, stands for it.
            if (m_chartMenu) {
                for (QAction* action : m_chartMenu->actions()) {
                    if (pluginOf(action) == prototype)
                        m_uniqueDisplayActions.insert(timeAxis->object(), action);
                }
            }
        }
    }
    m_addingTimeAxis = false;
}

void BaseTraceView::attachLeaf(DisplayLayoutItem* item, DisplayLayoutBaseLeaf* leaf, DisplayPluginInterface* display)
{
    connect(leaf, &DisplayLayoutBaseLeaf::undockMe, this, &BaseTraceView::undockLeaf);
    connect(leaf, &DisplayLayoutBaseLeaf::closeDisplay, this, &BaseTraceView::closeDisplay);
    leaf->setDisplay(display);
    item->setLeaf(leaf);
    display->attached();
    display->setUndocked(false);
}

bool BaseTraceView::showContextView(bool force)
{
    DisplayPluginInterface* contextView = this->contextView();
    if (!contextView)
        return false;
    const std::shared_ptr<TraceDb> trace = traceDb();
    const bool automatic
        = trace && trace->impl()->effectiveSettings().general().automaticallyOpenContextInformationDisplay();
    if (!force && !automatic && !displays().contains(contextView))
        return false;
    QAction* action = m_uniqueDisplayActions.value(m_contextView);
    if (action && !action->isChecked()) {
        addDisplay(contextView, trace.get());
        action->setChecked(true);
    }
    return true;
}

void BaseTraceView::showTraceInformation()
{
    showContextView(true);
    if (ContextViewInterface* contextView = contextViewInterface())
        contextView->showTraceInfo();
}

void BaseTraceView::addToolBarToggle(QToolBar* toolBar, const QIcon& icon)
{
    if (!toolBar)
        return;
    QAction* action = nullptr;
    if (m_toolbarsMenu) {
        action = m_toolbarsMenu->addAction(icon, toolBar->objectName());
    } else {
        action = new QAction(icon, toolBar->objectName(), this);
    }
    connect(action, &QAction::triggered, this, &BaseTraceView::onToolBarToggleTriggered);
    action->setCheckable(true);
    action->setChecked(true);
    m_toolBarToggles.insert(toolBar, action);
    connect(toolBar, &QToolBar::visibilityChanged, this, &BaseTraceView::onToolBarVisibilityChanged);
}

void BaseTraceView::onToolBarToggleTriggered()
{
    auto* action = qobject_cast<QAction*>(sender());
    for (auto it = m_toolBarToggles.cbegin(); it != m_toolBarToggles.cend(); ++it) {
        if (it.value() != action || !it.key())
            continue;
        // Blocked, so that the tool bar's report does not come back here.
        const QSignalBlocker blocker(it.key());
        it.key()->setVisible(action->isChecked());
    }
}

void BaseTraceView::onToolBarVisibilityChanged(bool visible)
{
    auto* toolBar = qobject_cast<QToolBar*>(sender());
    QAction* action = m_toolBarToggles.value(toolBar);
    if (!toolBar || !action)
        return;
    const QSignalBlocker blocker(action);
    action->setChecked(visible);
}

void BaseTraceView::setTraceActionIcon(QPointer<TraceDb> trace, QPointer<QAction> action)
{
    if (!trace || !action)
        return;
    const int side = QFontMetrics(QFont()).height();
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setBrush(trace->impl()->backgroundBrush());
        painter.setPen(applicationSettings() ? applicationSettings()->axisPen() : QPen());
        painter.drawRect(0, 0, side - 2, side - 2);
    }
    action->setIcon(QIcon(pixmap));
    std::erase_if(
        m_traceActionIcons, [&](const auto& entry) { return entry.first == trace && entry.second == action; });
    m_traceActionIcons.emplace_back(trace, action);
}

void BaseTraceView::openFilterDialog(QWidget* parent, QPointer<TraceDb> trace, int tab)
{
    if (m_filterDialog) {
        m_filterDialog->show();
        m_filterDialog->raise();
        m_filterDialog->activateWindow();
        return;
    }
    if (!m_filterContentFactory)
        return;
    QWidget* content = m_filterContentFactory(trace, tab);
    if (!content)
        return;
    auto* dialog = new DialogButtonDecorator(content, parent, QDialogButtonBox::Close);
    m_filterDialog = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void BaseTraceView::closeDisplay()
{
    DisplayPluginInterface* display = nullptr;
    if (auto* window = qobject_cast<SingleDisplayView*>(sender()))
        display = window->display();
    else if (auto* leaf = qobject_cast<DisplayLayoutBaseLeaf*>(sender()))
        display = leaf->display();
    if (!display || display == contextView())
        return;
    if (ContextViewInterface* contextView = contextViewInterface())
        contextView->releaseDisplay(display);
    delete display;
}

bool BaseTraceView::closeUniqueDisplay(DisplayPluginInterface* display)
{
    if (!display)
        return false;
    for (const auto& entry : m_undockedWindows) {
        SingleDisplayView* window = entry.second.window;
        if (window && window->display() == display) {
            emit window->closeMe();
            return true;
        }
    }
    QList<DisplayLayoutBaseLeaf*> leaves;
    if (m_displayLayout)
        leaves = m_displayLayout->leaves();
    if (TimelineContainerInterface* container = containerInterface())
        leaves += container->containerLayout().leaves();
    for (DisplayLayoutBaseLeaf* leaf : leaves) {
        if (leaf && leaf->display() == display) {
            leaf->close();
            return true;
        }
    }
    return false;
}

void BaseTraceView::uniqueDisplayAttached()
{
    if (QAction* action = m_uniqueDisplayActions.value(sender()))
        action->setChecked(true);
}

void BaseTraceView::uniqueDisplayDetached()
{
    if (QAction* action = m_uniqueDisplayActions.value(sender()))
        action->setChecked(false);
}

void BaseTraceView::uniqueDisplayDeleted()
{
    m_uniqueDisplayActions.remove(sender());
}

void BaseTraceView::connectUniqueDisplaySignals(QObject* object)
{
    if (!object)
        return;
    // By signature: not every display object declares them.
    const QMetaObject* meta = object->metaObject();
    if (meta->indexOfSignal("attached()") >= 0)
        connect(object, SIGNAL(attached()), this, SLOT(uniqueDisplayAttached()), Qt::UniqueConnection);
    if (meta->indexOfSignal("detached()") >= 0)
        connect(object, SIGNAL(detached()), this, SLOT(uniqueDisplayDetached()), Qt::UniqueConnection);
    connect(object, SIGNAL(destroyed()), this, SLOT(uniqueDisplayDeleted()), Qt::UniqueConnection);
}

void BaseTraceView::undockLeaf(const QList<DisplayLayoutItemPosition>& posStack)
{
    auto* leaf = qobject_cast<DisplayLayoutBaseLeaf*>(sender());
    DisplayPluginInterface* display = leaf ? leaf->display() : nullptr;
    if (!display)
        return;
    leaf->setDisplay(nullptr);
    display->detached();
    if (DisplayLayoutItem* item = leaf->item())
        item->removeFromLayout();

    auto* window = new SingleDisplayView(this, display->traceDb());
    window->resize(100, 100);
    window->addFileActions();
    window->setUpWindow(display, false);
    display->setUndocked(true);
    m_undockedWindows[window] = UndockedWindow { window, posStack };
    prepareSingleDisplayView(window);
    window->resize(window->size().expandedTo(window->sizeHint()));
}

void BaseTraceView::prepareSingleDisplayView(SingleDisplayView* window)
{
    if (!window)
        return;
    markLayoutModified();
    if (window->display())
        window->setWindowIcon(window->display()->icon());
    // The key is captured now: when destroyed is emitted the window is no
    // longer a display window.
    const SingleDisplayView* key = window;
    connect(window, &QObject::destroyed, this, [this, key] { m_undockedWindows.erase(key); });
    connect(window, &SingleDisplayView::redockMe, this, &BaseTraceView::redockSingleDisplayView);
    connect(window, &SingleDisplayView::closeDisplay, this, &BaseTraceView::closeDisplay);
    if (ViewHost* owner = host()) {
        owner->addView(window);
        owner->updateWindowMenus();
    } else {
        // Without a main window to ask, the window closes itself.
        connect(window, &BaseView::closeMe, window, &QWidget::close);
    }
    window->show();
}

void BaseTraceView::redockSingleDisplayView()
{
    auto* window = qobject_cast<SingleDisplayView*>(sender());
    if (!window)
        return;
    markLayoutModified();
    QList<DisplayLayoutItemPosition> positionStack;
    if (const auto it = m_undockedWindows.find(window); it != m_undockedWindows.end()) {
        positionStack = it->second.positionStack;
        m_undockedWindows.erase(it);
    }
    DisplayPluginInterface* display = window->display();
    window->setDisplay(nullptr, false);
    if (display) {
        addDisplay(display, display->traceDb(), positionStack);
        display->setUndocked(false);
    }
    emit window->closeMe();
    if (TimelineContainerInterface* container = containerInterface()) {
        for (DisplayPluginInterface* timeline : container->containerLayout().displays())
            timeline->attached();
    }
    setFocus(Qt::OtherFocusReason);
}

QVariantList BaseTraceView::saveSingleDisplayStates() const
{
    QVariantList states;
    for (const auto& entry : m_undockedWindows) {
        if (entry.second.window && entry.second.window->display())
            states.append(entry.second.window->saveState());
    }
    return states;
}

void BaseTraceView::restoreSingleDisplayStates(const QVariantList& states)
{
    const QList<SingleDisplayView*> windows = undockedWindows();
    m_undockedWindows.clear();
    qDeleteAll(windows);
    const std::shared_ptr<TraceDb> trace = traceDb();
    for (const QVariant& state : states) {
        auto* window = new SingleDisplayView(this, trace.get(), state.toHash());
        if (!window->display()) {
            delete window;
            continue;
        }
        m_undockedWindows[window] = UndockedWindow { window, {} };
    }
}

void BaseTraceView::adoptDisplaysOutsideLayout(TraceDb* traceDb)
{
    DisplayPluginInterface* ownContextView = contextView();
    ContextViewInterface* contextViewLink = contextViewInterface();
    for (SingleDisplayView* window : undockedWindows()) {
        DisplayPluginInterface* display = window ? window->display() : nullptr;
        if (!display)
            continue;
        display->setTraceDb(traceDb);
        if (contextViewLink && display != ownContextView)
            contextViewLink->connectDisplay(display);
        registerWithTrace(display, traceDb);
    }
    if (ownContextView)
        registerWithTrace(ownContextView, traceDb);
    TraceSettings* settings = settingsOf(traceDb);
    if (!settings)
        return;
    for (DisplayPluginInterface* display : std::as_const(m_toolBarDisplays)) {
        DisplaySettings* displaySettings = display ? display->settings() : nullptr;
        if (!displaySettings)
            continue;
        if (const std::optional<QVariantHash> stored = settings->storedDisplayState(displaySettings->storageName()))
            displaySettings->restoreState(*stored);
    }
}

void BaseTraceView::updatePendingTransactions(std::size_t numberOfPendingTransactions)
{
    auto* trace = qobject_cast<TraceDb*>(sender());
    if (!trace || !m_pendingTransactionsBar)
        return;
    m_pendingTransactions[trace] = numberOfPendingTransactions;
    std::size_t total = 0;
    for (const auto& entry : m_pendingTransactions)
        total += entry.second;
    const int pending = static_cast<int>(std::min<std::size_t>(total, std::numeric_limits<int>::max()));
    m_pendingTransactionsBar->setMaximum(std::max(m_pendingTransactionsBar->maximum(), pending));
    m_pendingTransactionsBar->show();
    if (pending == 0) {
        m_pendingTransactionsBar->hide();
        m_pendingTransactionsBar->setMaximum(1);
    }
    m_pendingTransactionsBar->setValue(m_pendingTransactionsBar->maximum() - pending);
}

void BaseTraceView::markLayoutModified()
{
    const std::shared_ptr<TraceDb> trace = traceDb();
    TraceSettings* settings = trace ? &trace->impl()->effectiveSettings() : traceSettings();
    if (settings)
        settings->layout().setModified(true);
}

void BaseTraceView::tearDownDisplays()
{
    DisplayPluginInterface* ownContextView = contextView();
    for (auto& entry : m_undockedWindows) {
        SingleDisplayView* window = entry.second.window;
        if (!window)
            continue;
        DisplayPluginInterface* display = window->display();
        window->setDisplay(nullptr, false);
        disconnect(window, nullptr, this, nullptr);
        if (display && display != ownContextView)
            delete display;
        emit window->closeMe();
    }
    m_undockedWindows.clear();

    qDeleteAll(std::exchange(m_toolBarDisplays, {}));

    // The leaves report their displays closed as they go, which deletes
    // them; the container's leaf takes the container's timelines along.
    delete std::exchange(m_displayLayout, nullptr);
    if (DisplayPluginInterface* container = timelineContainer())
        delete container;
    if (DisplayPluginInterface* contextView = this->contextView())
        delete contextView;
}

DisplayLayoutRestoreContext BaseTraceView::layoutRestoreContext(TraceDb* traceDb)
{
    DisplayLayoutRestoreContext context = layoutRestoreTables(displayPluginTable(), settingsOf(traceDb));
    if (DisplayPluginInterface* prototype = displayPlugin(registryContainerClass)) {
        QPointer<BaseTraceView> self(this);
        context.makeTimelineContainer = [self, prototype, traceDb, tables = context](
                                            const QVariantHash& state) -> std::unique_ptr<DisplayPluginInterface> {
            std::unique_ptr<DisplayPluginInterface> made = prototype->createDisplay();
            TimelineContainerInterface* container = timelineContainerOf(made.get());
            if (!self || !container)
                return {};
            if (TraceSettings* settings = settingsOf(traceDb))
                container->setLayoutSettings(&settings->layout());
            made->setTraceDb(traceDb);
            made->setStatusBar(self->statusBar());
            container->restoreContainerState(state, tables);
            return made;
        };
    }
    return context;
}

void BaseTraceView::adoptRestoredDisplays(
    std::vector<std::unique_ptr<DisplayPluginInterface>> restored, TraceDb* traceDb)
{
    for (std::unique_ptr<DisplayPluginInterface>& owned : restored) {
        DisplayPluginInterface* display = owned.release();
        if (!display)
            continue;
        const QString className = displayClassName(display);
        if (className == registryContextViewClass && display->object() != m_contextView) {
            // The stored context view replaces the one the view made.
            delete contextView();
            m_contextView = display->object();
            if (ContextViewInterface* contextView = contextViewInterface()) {
                QPointer<BaseTraceView> self(this);
                contextView->setShowRequestHandler([self] { return self && self->showContextView(false); });
            }
        } else if (className == registryContainerClass) {
            m_timelineContainer = display->object();
        }
    }
    QList<DisplayLayoutBaseLeaf*> leaves
        = m_displayLayout ? m_displayLayout->leaves() : QList<DisplayLayoutBaseLeaf*>();
    if (TimelineContainerInterface* container = containerInterface())
        leaves += container->containerLayout().leaves();
    ContextViewInterface* contextView = contextViewInterface();
    for (DisplayLayoutBaseLeaf* leaf : leaves) {
        if (!leaf)
            continue;
        DisplayPluginInterface* display = leaf->display();
        if (!display) {
            leaf->close();
            continue;
        }
        connect(leaf, &DisplayLayoutBaseLeaf::undockMe, this, &BaseTraceView::undockLeaf, Qt::UniqueConnection);
        connect(leaf, &DisplayLayoutBaseLeaf::closeDisplay, this, &BaseTraceView::closeDisplay, Qt::UniqueConnection);
        display->setTraceDb(traceDb);
        if (!display->isUndocked())
            display->setStatusBar(statusBar());
        if (contextView && display != this->contextView())
            contextView->connectDisplay(display);
        registerWithTrace(display, traceDb);
        if (display->isUnique() || display == this->contextView()) {
            connectUniqueDisplaySignals(display->object());
            const QString className = displayClassName(display);
            for (QAction* action : m_chartMenu ? m_chartMenu->actions() : QList<QAction*>()) {
                DisplayPluginInterface* prototype = pluginOf(action);
                if (prototype && displayClassName(prototype) == className) {
                    m_uniqueDisplayActions.insert(display->object(), action);
                    action->setChecked(true);
                }
            }
        }
        announceDisplay(display);
    }
    for (DisplayLayout* layout : { m_displayLayout,
             containerInterface() ? &containerInterface()->containerLayout() : static_cast<DisplayLayout*>(nullptr) }) {
        if (layout) {
            layout->setMovable(false);
            layout->setMovable(true);
        }
    }
}
