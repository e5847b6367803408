#include "view/TimelineContainerDisplay.h"

#include "view/DisplayLayout.h"
#include "view/DisplayLayoutBaseLeaf.h"
#include "view/DisplayLayoutItem.h"
#include "view/DisplayLayoutRestoreContext.h"

#include "display/shared/TimeScaleTickSource.h"
#include "display/shared/TimelineOverlayWidget.h"
#include "display/shared/TimelineScrollBar.h"
#include "settings/LayoutSettings.h"
#include "shared/trace/TraceDbImpl.h"

#include <QAbstractSlider>
#include <QEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace {

const QString undockedKey = QStringLiteral("undocked");
const QString layoutDataKey = QStringLiteral("layoutData");

// The ticks of the time axis among the container's displays.
TimeScaleTicks containerTicks(DisplayPluginInterface* container)
{
    const DisplayPluginInterface* axis = containerTimeAxis(container);
    const auto* source = axis ? dynamic_cast<const TimeScaleTickSource*>(axis->widget()) : nullptr;
    return source ? source->timeScaleTicks() : TimeScaleTicks();
}

} // namespace

TimelineContainerDisplay::TimelineContainerDisplay(LayoutSettings* layoutSettings)
    : m_layoutSettings(layoutSettings)
    , m_widget(new QWidget)
    , m_layout(std::make_unique<DisplayLayout>(layoutSettings))
    , m_scrollBar(new TimelineScrollBar(m_widget))
    , m_overlay(new TimelineOverlayWidget(m_scrollBar, m_widget))
{
    m_box = new QVBoxLayout(m_widget);
    m_box->setSpacing(0);
    m_box->setContentsMargins(0, 0, 0, 0);
    keepVertical();
    m_box->addWidget(m_layout->widget(), 0);
    m_box->addWidget(m_scrollBar, 0);
    m_widget->installEventFilter(this);
    m_overlay->setTickSource([this] { return containerTicks(this); });
    setLeafControls(false);
}

TimelineContainerDisplay::~TimelineContainerDisplay()
{
    // The tree goes before the widget that shows it; its leaves report
    // their displays closed to whoever holds them.
    m_layout.reset();
    delete m_widget;
}

void TimelineContainerDisplay::keepVertical()
{
    if (DisplayLayoutItem* root = m_layout->root())
        root->setOrientation(Qt::Vertical);
    m_layout->setPermittedOrientations(Qt::Vertical);
}

void TimelineContainerDisplay::setLayoutSettings(LayoutSettings* settings)
{
    if (settings == m_layoutSettings)
        return;
    m_layoutSettings = settings;
    // Given right after the container was made: an empty tree is made anew
    // for the settings, in the old one's place.
    if (!m_layout->displays().isEmpty())
        return;
    auto layout = std::make_unique<DisplayLayout>(settings);
    layout->setMovable(m_layout->isMovable());
    m_box->insertWidget(0, layout->widget(), 0);
    std::swap(m_layout, layout);
    layout.reset();
    keepVertical();
}

QWidget* TimelineContainerDisplay::widget() const
{
    return m_widget;
}

void TimelineContainerDisplay::attached()
{
    for (DisplayPluginInterface* display : m_layout->displays())
        display->attached();
}

void TimelineContainerDisplay::detached()
{
    for (DisplayPluginInterface* display : m_layout->displays())
        display->detached();
}

void TimelineContainerDisplay::activate()
{
    const QList<DisplayPluginInterface*> displays = m_layout->displays();
    if (displays.size() == 1)
        displays.front()->activate();
}

void TimelineContainerDisplay::setStatusBar(QObject* statusBar)
{
    m_statusBar = statusBar;
    for (DisplayPluginInterface* display : m_layout->displays())
        display->setStatusBar(statusBar);
}

std::unique_ptr<DisplayPluginInterface> TimelineContainerDisplay::createDisplay() const
{
    return std::make_unique<TimelineContainerDisplay>(m_layoutSettings);
}

QIcon TimelineContainerDisplay::icon() const
{
    static const QIcon icon = QIcon::fromTheme(
        QStringLiteral("view-split-top-bottom"), QIcon(QStringLiteral(":/icons/displays/TimelineContainer_Icon.svg")));
    return icon;
}

QString TimelineContainerDisplay::name() const
{
    return tr("Timeline");
}

void TimelineContainerDisplay::setTraceDb(TraceDb* traceDb)
{
    m_traceDb = traceDb;
    if (m_overlay)
        m_overlay->setTraceDb(traceDb);
}

bool TimelineContainerDisplay::acceptsDrop(int kind, const QVariant& data) const
{
    (void)kind;
    (void)data;
    return false;
}

void TimelineContainerDisplay::notifyChange(int kind, const QVariant& data)
{
    (void)data;
    if (kind != TraceDbImpl::ZoomSettled && kind != TraceDbImpl::ZoomInProgress)
        return;
    if (!m_overlay || !m_overlay->traceDb())
        return;
    m_overlay->syncScrollBar();
    m_overlay->update();
}

bool TimelineContainerDisplay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_widget && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right) {
            m_scrollBar->triggerAction(
                key == Qt::Key_Left ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

QVariantHash TimelineContainerDisplay::saveContainerState() const
{
    return { { undockedKey, m_undocked }, { layoutDataKey, m_layout->saveState() } };
}

void TimelineContainerDisplay::restoreContainerState(
    const QVariantHash& state, const DisplayLayoutRestoreContext& tables)
{
    if (state.contains(undockedKey))
        m_undocked = state.value(undockedKey).toBool();
    if (state.contains(layoutDataKey)) {
        // A container holds no container: the maker is left out.
        DisplayLayoutRestoreContext context { tables.displaySettings, tables.prototypes, {} };
        DisplayLayout::RestoreResult result = m_layout->restoreState(state.value(layoutDataKey).toHash(), context);
        // The leaves hold the displays; the view takes them over from there.
        for (std::unique_ptr<DisplayPluginInterface>& display : result.displays)
            (void)display.release();
    }
    keepVertical();
    // Restored leaves were not placed by the view, which connects the
    // leaves it makes itself.
    for (DisplayLayoutBaseLeaf* leaf : m_layout->leaves()) {
        if (leaf)
            connect(leaf, &DisplayLayoutBaseLeaf::detach, this, &TimelineContainerDisplay::displayDetached,
                Qt::UniqueConnection);
    }
    if (m_layout->displays().size() < 2)
        setLeafControls(false);
}

void TimelineContainerDisplay::setLeafControls(bool on, DisplayLayoutBaseLeaf* except)
{
    for (DisplayLayoutBaseLeaf* leaf : m_layout->leaves()) {
        if (!leaf || leaf == except)
            continue;
        leaf->setDecorationsVisible(on);
        leaf->setDraggable(on);
    }
}

void TimelineContainerDisplay::displayAttached()
{
    const qsizetype count = m_layout->displays().size();
    if (count == 0)
        return;
    setLeafControls(count >= 2, qobject_cast<DisplayLayoutBaseLeaf*>(sender()));
}

void TimelineContainerDisplay::displayDetached()
{
    if (m_layout->displays().size() < 3)
        setLeafControls(false, qobject_cast<DisplayLayoutBaseLeaf*>(sender()));
}
