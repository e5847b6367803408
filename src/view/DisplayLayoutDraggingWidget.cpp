#include "view/DisplayLayoutDraggingWidget.h"

#include "view/DisplayLayoutBaseLeaf.h"
#include "view/DisplayLayoutItem.h"
#include "view/DisplayLayoutTimelineLeaf.h"

#include "display/shared/DisplayPluginInterface.h"
#include "settings/DisplaySettings.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QStyle>

#include <cmath>
#include <limits>

namespace {

// The look of every drop box of the program.
const QColor dropBoxColor(40, 132, 207);

// The half of a rectangle (corners inclusive) that a zone highlights.
QRect zoneRect(const QRect& rect, int zone)
{
    const int x1 = rect.left();
    const int y1 = rect.top();
    const int x2 = rect.right();
    const int y2 = rect.bottom();
    const int xm = x1 + (x2 - x1 + 1) / 2;
    const int ym = y1 + (y2 - y1 + 1) / 2;
    switch (zone) {
    case DisplayLayoutDraggingWidget::Top:
        return QRect(QPoint(x1, y1), QPoint(x2, ym));
    case DisplayLayoutDraggingWidget::Bottom:
        return QRect(QPoint(x1, ym), QPoint(x2, y2));
    case DisplayLayoutDraggingWidget::Left:
        return QRect(QPoint(x1, y1), QPoint(xm, y2));
    case DisplayLayoutDraggingWidget::Right:
        return QRect(QPoint(xm, y1), QPoint(x2, y2));
    default:
        return rect;
    }
}

QString ctrlKeyName()
{
    QString name = QKeySequence(Qt::ControlModifier).toString(QKeySequence::NativeText);
    if (name.endsWith(QLatin1Char('+')))
        name.chop(1);
    return name;
}

} // namespace

DisplayLayoutDraggingWidget::DisplayLayoutDraggingWidget(DisplayLayoutItem* owner)
    : QWidget(owner->widget())
    , m_owner(owner)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAutoFillBackground(false);
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &DisplayLayoutDraggingWidget::checkMousePositionSlot);
}

void DisplayLayoutDraggingWidget::begin(DisplayLayoutItem* source)
{
    m_source = source;
    m_cancelled = false;
    m_leafRects.clear();
    m_sourceIsTimelineLeaf = source && qobject_cast<DisplayLayoutTimelineLeaf*>(source->leaf()) != nullptr;
    collectLeafRects(m_owner);
    if (parentWidget() && size() != parentWidget()->size())
        resize(parentWidget()->size());
    raise();
    const unsigned permitted = source ? source->permittedOrientations() : 0;
    m_verticalSplitAllowed = (permitted & Qt::Vertical) != 0;
    m_horizontalSplitAllowed = (permitted & Qt::Horizontal) != 0;
    checkMousePositionSlot();
    m_dragging = true;
    // Escape cancels the drag: the key is watched while the drag runs.
    qApp->installEventFilter(this);
    update();
    m_timer.start();
}

bool DisplayLayoutDraggingWidget::end(bool cancelled)
{
    qApp->removeEventFilter(this);
    m_dragging = false;
    m_timer.stop();
    bool applied = false;
    if (m_target && !cancelled && !m_cancelled) {
        DisplayLayoutItem* target = m_target->item;
        DisplayLayoutItem* source = m_source;
        const bool valid
            = target && source && source->leaf() && source->leaf()->display() && (m_duplicate || target != source);
        if (valid && m_sourceIsTimelineLeaf && target->parentItem()) {
            DisplayLayoutItem* parent = target->parentItem();
            applied = applyDrop(parent, parent->indexOf(target) + (m_target->zone == Bottom ? 1 : 0), Qt::Vertical);
        } else if (valid) {
            const int end = target->childCount() > 0 ? target->childCount() : 1;
            switch (m_target->zone) {
            case Left:
                applied = applyDrop(target, 0, Qt::Horizontal);
                break;
            case Top:
                applied = applyDrop(target, 0, Qt::Vertical);
                break;
            case Right:
                applied = applyDrop(target, end, Qt::Horizontal);
                break;
            case Bottom:
                applied = applyDrop(target, end, Qt::Vertical);
                break;
            default:
                break;
            }
        }
    }
    m_target.reset();
    m_source.clear();
    m_leafRects.clear();
    m_cancelled = false;
    update();
    return applied;
}

bool DisplayLayoutDraggingWidget::applyDrop(DisplayLayoutItem* target, int index, Qt::Orientation orientation)
{
    DisplayPluginInterface* display = m_source->leaf()->display();
    const auto [width, height] = display->relativeSize();
    if (!m_duplicate) {
        target->insertItem(index, m_source, orientation, width, height);
        return true;
    }
    const DisplayLayoutItem::DisplayOpener& open = m_owner->root()->displayOpener();
    if (!open)
        return false;
    QList<DisplayLayoutItemPosition> positions = target->positionStack();
    DisplayLayoutItemPosition here;
    here.orientation = orientation;
    if (target->childCount() > 0) {
        here.previous = index > 0 && index <= target->childCount() ? target->child(index - 1) : nullptr;
        here.next = index >= 0 && index < target->childCount() ? target->child(index) : nullptr;
    } else if (index == 0) {
        here.next = target;
    } else {
        here.previous = target;
    }
    positions.prepend(here);
    std::unique_ptr<DisplayPluginInterface> copy = display->createDisplay();
    if (!copy)
        return false;
    const QPointer<QObject> copyObject = copy->object();
    DisplayPluginInterface* copyDisplay = copy.get();
    const QVariantHash settings = display->settings() ? display->settings()->saveState() : QVariantHash();
    open(std::move(copy), display->traceDb(), positions);
    // Opening gives a display the defaults of its kind: the copy's own
    // settings come after.
    if (copyObject && copyDisplay->settings())
        copyDisplay->settings()->restoreState(settings);
    return true;
}

bool DisplayLayoutDraggingWidget::canDuplicate() const
{
    if (!m_source || !m_source->leaf())
        return false;
    const DisplayPluginInterface* display = m_source->leaf()->display();
    return display && !display->isUnique() && m_owner->root()->displayOpener();
}

void DisplayLayoutDraggingWidget::collectLeafRects(DisplayLayoutItem* item)
{
    if (item->childCount() == 0) {
        if (item != m_owner && item->widget())
            m_leafRects.push_back(
                { QRect(item->widget()->mapToGlobal(QPoint(0, 0)), item->widget()->size()), QPointer(item) });
        return;
    }
    for (int i = 0; i < item->childCount(); ++i)
        collectLeafRects(item->child(i));
}

void DisplayLayoutDraggingWidget::checkMousePositionSlot()
{
    track(QCursor::pos(), QGuiApplication::queryKeyboardModifiers());
}

void DisplayLayoutDraggingWidget::track(const QPoint& globalPos, Qt::KeyboardModifiers modifiers)
{
    m_target.reset();
    m_duplicate = modifiers == Qt::ControlModifier && canDuplicate();

    if (!m_sourceIsTimelineLeaf && m_owner->childCount() > 0) {
        const QRect area(mapToGlobal(QPoint(0, 0)), size());
        int zone = Whole;
        if (globalPos.x() >= area.left() && globalPos.x() <= area.left() + edgeBand)
            zone = Left;
        else if (globalPos.y() >= area.top() && globalPos.y() <= area.top() + edgeBand)
            zone = Top;
        else if (globalPos.x() >= area.right() - edgeBand && globalPos.x() <= area.right())
            zone = Right;
        else if (globalPos.y() >= area.bottom() - edgeBand && globalPos.y() <= area.bottom())
            zone = Bottom;
        if (zone != Whole)
            m_target = Target { area, QPointer(m_owner->child(0)), zone };
    }
    if (!m_target)
        hitLeaf(globalPos);
    if (!m_target && !m_duplicate) {
        for (const LeafRect& entry : m_leafRects) {
            if (entry.item && entry.item == m_source) {
                m_target = Target { entry.rect, entry.item, Whole };
                break;
            }
        }
    }
    if (m_target)
        m_target->rect = zoneRect(m_target->rect, m_target->zone);
    update();
}

void DisplayLayoutDraggingWidget::hitLeaf(const QPoint& globalPos)
{
    const auto hit = std::find_if(m_leafRects.begin(), m_leafRects.end(),
        [&globalPos](const LeafRect& entry) { return entry.item && entry.rect.contains(globalPos); });
    if (hit == m_leafRects.end())
        return;
    m_target = Target { hit->rect, hit->item, Whole };
    if (!m_duplicate && hit->item == m_source)
        return;
    QList<int> candidates;
    if (m_horizontalSplitAllowed)
        candidates << Left << Right;
    if (m_verticalSplitAllowed)
        candidates << Top << Bottom;
    if (candidates.isEmpty()) {
        m_target.reset();
        return;
    }
    double best = std::numeric_limits<double>::max();
    for (int zone : std::as_const(candidates)) {
        const QRect half = zoneRect(hit->rect, zone);
        const double dx = globalPos.x() - (half.left() + half.right()) / 2;
        const double dy = globalPos.y() - (half.top() + half.bottom()) / 2;
        const double distance = std::hypot(dx, dy);
        if (distance < best) {
            best = distance;
            m_target->zone = zone;
        }
    }
}

QString DisplayLayoutDraggingWidget::dropText() const
{
    QString text = tr("Drop to %1 here.").arg(m_duplicate ? tr("duplicate") : tr("move"));
    if (m_duplicate || canDuplicate()) {
        text += QLatin1Char('\n');
        text += (m_duplicate ? tr("Release %1 to move instead.") : tr("Hold %1 to duplicate instead."))
                    .arg(ctrlKeyName());
    }
    return text;
}

void DisplayLayoutDraggingWidget::paintEvent(QPaintEvent*)
{
    if (!m_dragging || !m_target)
        return;
    const QRect box = QRect(mapFromGlobal(m_target->rect.topLeft()), m_target->rect.size()).adjusted(2, 2, -2, -2);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(dropBoxColor, 3.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    QColor fill = dropBoxColor;
    fill.setAlpha(220);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 5.0, 5.0);
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    if (bold.pointSizeF() > 0)
        bold.setPointSize(int(1.5 * bold.pointSizeF()));
    painter.setFont(bold);
    painter.setPen(Qt::white);
    style()->drawItemText(
        &painter, box, Qt::AlignCenter | Qt::TextWordWrap, palette(), true, dropText(), QPalette::NoRole);
}

bool DisplayLayoutDraggingWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (m_dragging && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        m_cancelled = true;
    return QWidget::eventFilter(watched, event);
}
