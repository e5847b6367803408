#include "view/SingleDisplayView.h"

#include "view/BaseTraceView.h"
#include "view/DisplayClassName.h"
#include "view/DisplayLayoutRestoreContext.h"
#include "view/TimelineContainerInterface.h"
#include "view/ViewHost.h"

#include "display/shared/DisplayPluginInterface.h"
#include "settings/ApplicationSettings.h"
#include "settings/DisplaySettings.h"
#include "settings/TraceSettings.h"
#include "shared/trace/TraceDb.h"
#include "utils/Colors.h"
#include "utils/WidgetUtils.h"

#include <QAction>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMoveEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

const QLatin1String windowTimeScaleClass("TimeScaleDisplay");
const QLatin1String windowContainerClass("TimelineContainerDisplay");

// Keys of a window's saved state.
const QString classNameKey = QStringLiteral("className");
const QString identifierKey = QStringLiteral("displayIdentifier");
const QString containerStateKey = QStringLiteral("timelineContainerState");
const QString positionKey = QStringLiteral("position");
const QString sizeKey = QStringLiteral("size");
const QString timeScaleKey = QStringLiteral("timeScale");

// Takes a display's widget out of a layout; the widget keeps living without
// parent.
void releaseWidget(QVBoxLayout* layout, QWidget* widget)
{
    if (!widget)
        return;
    if (layout)
        layout->removeWidget(widget);
    widget->setParent(nullptr);
}

} // namespace

SingleDisplayView::SingleDisplayView(BaseTraceView* owningView, TraceDb* trace)
    : BaseView(owningView, owningView ? owningView->host() : nullptr,
        owningView ? owningView->displayPrototypes() : std::vector<DisplayPluginInterface*> {},
        owningView ? owningView->applicationSettings() : nullptr)
    , m_owningView(owningView)
    , m_trace(trace)
    , m_redockButton(new QPushButton(this))
{
}

SingleDisplayView::SingleDisplayView(BaseTraceView* owningView, TraceDb* trace, const QVariantHash& state)
    : SingleDisplayView(owningView, trace)
{
    if (!state.contains(classNameKey) || !state.contains(identifierKey))
        return;
    const QString className = state.value(classNameKey).toString();
    const QString identifier = state.value(identifierKey).toString();
    TraceSettings* settings = traceSettings();
    addFileActions();
    std::unique_ptr<DisplayPluginInterface> made = makeDisplay(className, state);
    if (!made)
        return;
    if (settings)
        settings->adoptStoredDisplay(made.get(), identifier);

    if (m_trace)
        made->setTraceDb(m_trace);
    made->setUndocked(true);
    setUpWindow(made.release(), false);
    if (m_owningView)
        m_owningView->prepareSingleDisplayView(this);
    if (state.contains(positionKey) && state.contains(sizeKey)) {
        showNormal();
        setGeometry(utils::fitIntoScreen(
            QRect(state.value(positionKey).toPoint(), state.value(sizeKey).toSize()), parentWidget()));
    }
    if (m_timeAxis && state.contains(timeScaleKey))
        m_timeAxis->settings()->restoreState(state.value(timeScaleKey).toHash());
    if (settings) {
        QPointer<TraceSettings> guarded(settings);
        const auto showModified = [this, guarded] {
            if (guarded)
                setWindowModified(guarded->hasUnsavedChanges());
        };
        connect(settings, &TraceSettings::settingChanged, this, showModified);
        showModified();
    }
}

std::unique_ptr<DisplayPluginInterface> SingleDisplayView::makeDisplay(
    const QString& className, const QVariantHash& state) const
{
    DisplayPluginInterface* prototype = displayPlugin(className);
    if (!prototype)
        return nullptr;
    std::unique_ptr<DisplayPluginInterface> made = prototype->createDisplay();
    if (className != windowContainerClass || !state.contains(containerStateKey))
        return made;
    TimelineContainerInterface* container = timelineContainerOf(made.get());
    if (!container)
        return nullptr;
    if (TraceSettings* settings = traceSettings())
        container->setLayoutSettings(&settings->layout());
    container->restoreContainerState(
        state.value(containerStateKey).toHash(), layoutRestoreTables(displayPluginTable(), traceSettings()));
    return made;
}

QVariantHash SingleDisplayView::saveState() const
{
    QVariantHash state;
    if (!m_display)
        return state;
    state.insert(classNameKey, displayClassName(m_display));
    state.insert(identifierKey, m_display->settings()->instanceId());
    if (TimelineContainerInterface* container = timelineContainerOf(m_display))
        state.insert(containerStateKey, container->saveContainerState());
    state.insert(positionKey, QPoint(x(), y()));
    state.insert(sizeKey, size());
    if (m_timeAxis)
        state.insert(timeScaleKey, m_timeAxis->settings()->saveState());
    return state;
}

SingleDisplayView::~SingleDisplayView()
{
    if (m_display) {
        takeDisplayOut();
        emit closeDisplay();
        m_display = nullptr;
    }
    removeTimeAxis();
}

BaseTraceView* SingleDisplayView::owningView() const
{
    return m_owningView;
}

TraceDb* SingleDisplayView::trace() const
{
    return m_trace;
}

void SingleDisplayView::takeDisplayOut()
{
    releaseWidget(m_layout, m_display->widget());
    m_display->detached();
    if (QObject* object = m_display->object())
        disconnect(object, &QObject::destroyed, this, &SingleDisplayView::displayDeleted);
}

void SingleDisplayView::removeTimeAxis()
{
    if (!m_timeAxis)
        return;
    releaseWidget(m_layout, m_timeAxis->widget());
    m_timeAxis.reset();
}

void SingleDisplayView::setDisplay(DisplayPluginInterface* display, bool keepTraceDb)
{
    if (m_display)
        takeDisplayOut();
    removeTimeAxis();
    m_display = display;
    if (!m_display)
        return;

    if (QWidget* widget = m_display->widget()) {
        if (m_layout)
            m_layout->insertWidget(0, widget);
        widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    m_display->setStatusBar(statusBar());
    m_display->attached();
    if (QObject* object = m_display->object())
        connect(object, &QObject::destroyed, this, &SingleDisplayView::displayDeleted);

    // A timeline needs a time axis above it; the window makes its own.
    if (m_display->layoutKind() != DisplayPluginInterface::TimelineLayout || !m_trace)
        return;
    DisplayPluginInterface* prototype = displayPlugin(windowTimeScaleClass);
    if (!prototype)
        return;
    m_timeAxis = prototype->createDisplay();
    if (!m_timeAxis)
        return;
    m_timeAxis->setUndocked(true);
    if (!keepTraceDb)
        m_timeAxis->setTraceDb(m_trace);
    m_timeAxis->setStatusBar(statusBar());
    if (QWidget* widget = m_timeAxis->widget()) {
        const QFont font = applicationSettings() ? applicationSettings()->chartAppearanceFont().font : QFont();
        widget->setFixedHeight(qMax(QFontMetrics(font).height() + 1, widget->sizeHint().height()));
        if (m_layout) {
            m_layout->insertWidget(0, widget);
            m_layout->activate();
        }
    }
}

void SingleDisplayView::setUpWindow(DisplayPluginInterface* display, bool keepTraceDb)
{
    auto* central = new QWidget(this);
    setCentralWidget(central);
    m_redockButton->setFixedSize(12, 12);
    m_redockButton->setIconSize(QSize(8, 8));
    m_redockButton->setToolTip(tr("Redock"));
    m_redockButton->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid grey; border-radius: 2px; }"));
    updateIcons();
    connect(m_redockButton, &QPushButton::clicked, this, &SingleDisplayView::redockMe);
    menuBar()->setCornerWidget(m_redockButton, Qt::TopRightCorner);

    auto* layout = new QVBoxLayout;
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_layout = layout;
    central->setLayout(layout);
    setDisplay(display, keepTraceDb);
    statusBar()->show();
}

void SingleDisplayView::addFileActions()
{
    m_fileMenu = menuBar()->addMenu(tr("&File"));
    ViewHost* owner = host();
    if (m_owningView && m_owningView->isTraceView()) {
        m_owningView->addFileActions(m_fileMenu);
    } else if (owner) {
        QPointer<SingleDisplayView> self(this);
        owner->addPreferencesAction(m_fileMenu, [self] {
            if (self && self->host())
                self->host()->viewPreferences(self);
        });
    }
    m_fileMenu->addSeparator();
    QAction* close = m_fileMenu->addAction(
        QIcon::fromTheme(QStringLiteral("window-close"), QIcon(QStringLiteral(":/icons/menus/close.png"))),
        tr("&Close"));
    close->setShortcut(QKeySequence::Close);
    connect(close, &QAction::triggered, this, &SingleDisplayView::closeMe);
    if (owner)
        owner->addQuitAction(m_fileMenu);

    m_editMenu = menuBar()->addMenu(tr("&Edit"));
    if (m_trace)
        addUndoRedoActions(m_trace->undoStack(), m_editMenu);

    if (m_owningView) {
        m_traceMenu = menuBar()->addMenu(tr("T&race"));
        m_owningView->addTraceMenuActions(m_traceMenu);
        // A view that offers nothing leaves no empty menu behind.
        if (m_traceMenu && m_traceMenu->isEmpty())
            delete m_traceMenu.data();
    }
    m_windowMenu = menuBar()->addMenu(tr("&Window"));
    if (owner) {
        owner->addToolsMenu(menuBar(), m_trace);
        m_helpMenu = menuBar()->addMenu(tr("&Help"));
        owner->addHelpMenu(m_helpMenu);
    }
}

void SingleDisplayView::updateIcons()
{
    if (!m_redockButton)
        return;
    const QString colour = utils::darkMode(this) ? QStringLiteral("white") : QStringLiteral("black");
    m_redockButton->setIcon(QIcon(QStringLiteral(":/icons/misc-gui/redock_%1.svg").arg(colour)));
}

void SingleDisplayView::displayDeleted()
{
    m_display = nullptr;
}

void SingleDisplayView::displayWindowHook()
{
    if (m_display)
        m_display->activate();
}

void SingleDisplayView::openDisplay(
    DisplayPluginInterface* display, TraceDb* traceDb, const QList<DisplayLayoutItemPosition>& positionStack)
{
    if (m_owningView)
        m_owningView->openDisplay(display, traceDb, positionStack);
}

QSet<DisplayPluginInterface*> SingleDisplayView::displays() const
{
    QSet<DisplayPluginInterface*> result;
    if (m_display)
        result.insert(m_display);
    if (m_timeAxis)
        result.insert(m_timeAxis.get());
    return result;
}

void SingleDisplayView::updateWindowMenu()
{
    if (ViewHost* owner = host())
        owner->fillWindowMenu(m_windowMenu, {}, {});
}

TraceSettings* SingleDisplayView::traceSettings() const
{
    return m_trace ? &m_trace->impl()->effectiveSettings() : nullptr;
}

DisplayPluginInterface* SingleDisplayView::timeScaleDisplay() const
{
    if (m_timeAxis && displayClassName(m_timeAxis.get()) == windowTimeScaleClass)
        return m_timeAxis.get();
    return containerTimeAxis(m_display);
}

void SingleDisplayView::markLayoutModified()
{
    if (TraceSettings* settings = traceSettings()) {
        // Marking emits the settings' change, which the title follows.
        settings->layout().setModified(true);
    }
}

bool SingleDisplayView::event(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        updateIcons();
    return BaseView::event(event);
}

void SingleDisplayView::moveEvent(QMoveEvent* event)
{
    markLayoutModified();
    BaseView::moveEvent(event);
}

void SingleDisplayView::resizeEvent(QResizeEvent* event)
{
    if (event->size() != event->oldSize())
        markLayoutModified();
    BaseView::resizeEvent(event);
}

void SingleDisplayView::closeEvent(QCloseEvent* event)
{
    emit closeMe();
    BaseView::closeEvent(event);
}
