#include "view/DisplayLayoutBaseLeaf.h"

#include "view/DisplayLayoutItem.h"
#include "view/DragWatcher.h"
#include "view/LeafEvents.h"

#include "display/shared/DisplayPluginInterface.h"
#include "utils/Colors.h"

#include <QIcon>
#include <QLayout>
#include <QPushButton>
#include <QWidget>

namespace {

// Loaded once per program run and shared by every leaf.
const QIcon& leafIcon(const char* name, bool dark)
{
    static const QIcon undockBlack(QStringLiteral(":/icons/misc-gui/undock_black.svg"));
    static const QIcon undockWhite(QStringLiteral(":/icons/misc-gui/undock_white.svg"));
    static const QIcon closeBlack(QStringLiteral(":/icons/misc-gui/close_black.svg"));
    static const QIcon closeWhite(QStringLiteral(":/icons/misc-gui/close_white.svg"));
    if (qstrcmp(name, "undock") == 0)
        return dark ? undockWhite : undockBlack;
    return dark ? closeWhite : closeBlack;
}

QPushButton* leafButton(QWidget* parent, const QString& toolTip)
{
    auto* button = new QPushButton(parent);
    button->setToolTip(toolTip);
    button->setCursor(Qt::ArrowCursor);
    button->setFixedSize(12, 12);
    button->setIconSize(QSize(8, 8));
    button->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid grey; border-radius: 2px; }"));
    return button;
}

} // namespace

DisplayLayoutBaseLeaf::DisplayLayoutBaseLeaf(DisplayLayoutItem* item)
    : m_item(item)
    , m_widget(new QWidget)
    , m_dragWatcher(new DragWatcher(this))
{
    DisplayLayoutItemPosition::registerMetaType();
    m_dragWatcher->watch(m_widget);
    m_widget->installEventFilter(this);
    m_content = new QWidget(m_widget);
    m_content->setCursor(Qt::ArrowCursor);
    m_contentLayout = new QHBoxLayout(m_content);
    m_contentLayout->setSpacing(0);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_content->installEventFilter(this);
    m_undockButton = leafButton(m_widget, tr("Undock"));
    m_closeButton = leafButton(m_widget, tr("Close"));
    // Closing and undocking delete the buttons: that must not happen while a
    // button is still delivering its click.
    connect(m_undockButton, &QPushButton::clicked, this, &DisplayLayoutBaseLeaf::undock, Qt::QueuedConnection);
    connect(m_closeButton, &QPushButton::clicked, this, &DisplayLayoutBaseLeaf::close, Qt::QueuedConnection);
    connect(m_dragWatcher, &DragWatcher::mousePressed, this, &DisplayLayoutBaseLeaf::activated);
    connect(m_dragWatcher, &DragWatcher::moveWithLeftButtonPressed, this, &DisplayLayoutBaseLeaf::drag);
    updateIcons();
}

DisplayLayoutBaseLeaf::~DisplayLayoutBaseLeaf()
{
    if (m_display)
        dropDisplay();
    if (m_item)
        m_item->setLeaf(nullptr);
    delete m_widget;
}

void DisplayLayoutBaseLeaf::finishConstruction(bool movable)
{
    if (m_movable && m_dragEnabled)
        setDragEnabled(true);
    setMovable(movable);
}

void DisplayLayoutBaseLeaf::releaseDisplayWidget()
{
    if (!m_display)
        return;
    if (QWidget* widget = m_display->widget()) {
        if (QLayout* layout = widget->parentWidget() ? widget->parentWidget()->layout() : nullptr)
            layout->removeWidget(widget);
        widget->setParent(nullptr);
    }
}

QWidget* DisplayLayoutBaseLeaf::placeDisplayWidget()
{
    QWidget* displayWidget = m_display ? m_display->widget() : nullptr;
    if (!displayWidget)
        return nullptr;
    displayWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (m_contentLayout)
        m_contentLayout->addWidget(displayWidget);
    return displayWidget;
}

bool DisplayLayoutBaseLeaf::filterContent(QObject* watched, QEvent* event, bool passesKeyPresses)
{
    if (event->type() == QEvent::PaletteChange)
        updateIcons();
    return watched == m_content && isStoppedAtLeafContent(event->type(), passesKeyPresses);
}

void DisplayLayoutBaseLeaf::dropDisplay()
{
    releaseDisplayWidget();
    m_display->detached();
    // Receivers find the display through the leaf while the signal runs.
    const QPointer<DisplayLayoutBaseLeaf> self(this);
    emit closeDisplay();
    if (self)
        m_display = nullptr;
}

void DisplayLayoutBaseLeaf::close()
{
    const QPointer<DisplayLayoutBaseLeaf> self(this);
    emit detach();
    if (self && m_display)
        dropDisplay();
    if (self && m_item)
        m_item->removeFromLayout();
}

void DisplayLayoutBaseLeaf::setMovable(bool movable)
{
    if (movable == m_movable)
        return;
    m_movable = movable;
    if (m_dragEnabled != movable)
        setDragEnabled(movable);
}

void DisplayLayoutBaseLeaf::setDragEnabled(bool enabled)
{
    m_dragEnabled = enabled;
    if (m_dragWatcher)
        m_dragWatcher->setEnabled(enabled);
}

void DisplayLayoutBaseLeaf::setDraggable(bool draggable)
{
    if (draggable && !m_movable)
        return;
    if (draggable == m_dragEnabled)
        return;
    setDragEnabled(draggable);
}

void DisplayLayoutBaseLeaf::drag()
{
    if (m_item)
        m_item->startDrag();
}

void DisplayLayoutBaseLeaf::undock()
{
    const QPointer<DisplayLayoutBaseLeaf> self(this);
    emit detach();
    if (self)
        emit undockMe(m_item ? m_item->positionStack() : QList<DisplayLayoutItemPosition>());
}

void DisplayLayoutBaseLeaf::activated()
{
    if (m_display)
        m_display->activate();
}

void DisplayLayoutBaseLeaf::updateIcons()
{
    if (!m_undockButton || !m_closeButton || !m_widget)
        return;
    const bool dark = utils::darkMode(m_widget);
    m_undockButton->setIcon(leafIcon("undock", dark));
    m_closeButton->setIcon(leafIcon("close", dark));
}
