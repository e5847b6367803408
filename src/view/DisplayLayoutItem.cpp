#include "view/DisplayLayoutItem.h"

#include "view/DisplayClassName.h"
#include "view/DisplayLayoutBaseLeaf.h"
#include "view/DisplayLayoutDraggingWidget.h"
#include "view/DisplayLayoutGeneralLeaf.h"

#include "display/shared/DisplayPluginInterface.h"
#include "settings/BaseSettings.h"
#include "settings/DisplaySettings.h"

#include <QApplication>
#include <QCursor>
#include <QDataStream>
#include <QDrag>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPixmap>
#include <QRandomGenerator>
#include <QSplitter>
#include <QTimer>
#include <QVariantList>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Pane sizes are requested as weights when a splitter has no geometry yet:
// the splitter shares its space out in their proportions once laid out.
constexpr int nominalPaneExtent = 1000;

int truncated(double value)
{
    return int(std::trunc(value));
}

float shareOf(float relativeWidth, float relativeHeight, int orientation)
{
    return orientation == Qt::Horizontal ? relativeWidth : relativeHeight;
}

} // namespace

DisplayLayoutItem::DisplayLayoutItem(
    DisplayLayoutItem* parentItem, BaseSettings* settings, unsigned permittedOrientations)
    : m_parentItem(parentItem)
    , m_settings(settings)
    , m_frame(new QFrame)
    , m_frameLayout(new QHBoxLayout(m_frame))
{
    DisplayLayoutItemPosition::registerMetaType();
    m_frameLayout->setSpacing(0);
    m_frameLayout->setContentsMargins(0, 0, 0, 0);
    setPermittedOrientations(permittedOrientations);
}

DisplayLayoutItem::~DisplayLayoutItem()
{
    const QList<DisplayLayoutItem*> children = std::exchange(m_children, {});
    for (DisplayLayoutItem* child : children) {
        child->m_parentItem = nullptr;
        delete child;
    }
    delete m_splitter;
    if (DisplayLayoutBaseLeaf* leaf = m_leaf) {
        setLeaf(nullptr);
        delete leaf;
    }
    delete m_frame;
}

int DisplayLayoutItem::indexOf(const DisplayLayoutItem* item) const
{
    return int(m_children.indexOf(item));
}

void DisplayLayoutItem::setOrientation(int orientation)
{
    if (orientation == 0)
        return;
    m_orientation = orientation;
    if (m_splitter)
        m_splitter->setOrientation(Qt::Orientation(orientation));
}

void DisplayLayoutItem::setPermittedOrientations(unsigned permitted)
{
    m_permittedOrientations = permitted;
    if (m_orientation != 0 && permitted != 3 && permitted != 0 && (unsigned(m_orientation) & permitted) == 0)
        setOrientation(int(permitted));
    for (DisplayLayoutItem* child : std::as_const(m_children))
        child->setPermittedOrientations(permitted);
}

void DisplayLayoutItem::setLeaf(DisplayLayoutBaseLeaf* leaf)
{
    if (m_leaf) {
        if (QWidget* old = m_leaf->widget()) {
            m_frameLayout->removeWidget(old);
            old->hide();
            old->setParent(nullptr);
        }
        m_leaf->setItem(nullptr);
    }
    m_leaf = leaf;
    if (!m_leaf)
        return;
    m_leaf->setItem(this);
    if (QWidget* widget = m_leaf->widget()) {
        m_frameLayout->insertWidget(m_frameLayout->count() == 0 ? 0 : 1, widget);
        widget->show();
    }
}

void DisplayLayoutItem::createSplitter()
{
    if (m_splitter)
        return;
    m_splitter = new QSplitter(m_frame);
    m_splitter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_splitter->setChildrenCollapsible(false);
    if (m_orientation != 0)
        m_splitter->setOrientation(Qt::Orientation(m_orientation));
    connect(m_splitter, &QSplitter::splitterMoved, this, &DisplayLayoutItem::layoutChanged);
    m_frameLayout->insertWidget(m_frameLayout->count() == 0 ? 0 : 1, m_splitter);
}

QWidget* DisplayLayoutItem::paneAt(int index) const
{
    return m_splitter && index >= 0 && index < m_splitter->count() ? m_splitter->widget(index) : nullptr;
}

void DisplayLayoutItem::insertChild(int index, DisplayLayoutItem* child)
{
    createSplitter();
    child->m_parentItem = this;
    auto* pane = new QWidget;
    auto* grid = new QGridLayout(pane);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(child->widget(), 1, 1);
    child->widget()->show();
    const int paneIndex = std::clamp(index, 0, m_splitter->count());
    m_splitter->insertWidget(paneIndex, pane);
    m_splitter->setStretchFactor(paneIndex, child->stretchFactor());
    m_children.insert(std::clamp(index, 0, childCount()), child);
}

void DisplayLayoutItem::removeChildAt(int index)
{
    if (index < 0 || index >= childCount())
        return;
    delete paneAt(index);
    const bool collapses = childCount() == 2;
    m_children.removeAt(index);
    if (collapses)
        collapse();
}

void DisplayLayoutItem::replaceChild(DisplayLayoutItem* old, DisplayLayoutItem* replacement)
{
    const int index = indexOf(old);
    if (index < 0)
        return;
    if (QWidget* pane = paneAt(index)) {
        auto* grid = static_cast<QGridLayout*>(pane->layout());
        if (old->widget())
            grid->removeWidget(old->widget());
        grid->addWidget(replacement->widget(), 1, 1);
        replacement->widget()->show();
    }
    replacement->m_parentItem = this;
    m_children[index] = replacement;
    if (childCount() == 1)
        collapse();
}

void DisplayLayoutItem::collapse()
{
    if (!m_parentItem || m_children.isEmpty())
        return;
    DisplayLayoutItem* only = m_children.first();
    m_parentItem->replaceChild(this, only);
    m_children.removeFirst();
    delete this;
}

int DisplayLayoutItem::extentOf(const QWidget* widget, int orientation) const
{
    if (!widget)
        return 0;
    return orientation == Qt::Horizontal ? widget->width() : widget->height();
}

void DisplayLayoutItem::insertItem(
    int index, DisplayLayoutItem* item, int orientation, float relativeWidth, float relativeHeight)
{
    // An item cannot go next to or into itself or into its own subtree.
    if (!item || item == this || item->contains(this))
        return;
    // The root holds one child, the top item: everything else goes below it.
    if (!m_parentItem && m_splitter && !m_children.isEmpty()) {
        DisplayLayoutItem* top = m_children.first();
        if (top != item)
            top->insertItem(index == 0 ? 0 : 1, item, orientation, relativeWidth, relativeHeight);
        return;
    }
    DisplayLayoutItem* treeRoot = root();

    if (!m_parentItem && m_children.isEmpty()) {
        insertChild(0, item);
        treeRoot->removeItem(item, this, 0);
        return;
    }

    if (m_splitter && (m_orientation == orientation || m_orientation == 0 || orientation == 0)) {
        if (orientation == 0)
            orientation = m_orientation;
        else
            setOrientation(orientation);
        const QList<int> oldSizes = m_splitter->sizes();
        const QList<DisplayLayoutItem*> oldChildren = m_children;
        insertChild(index, item);
        const int panesWithItem = m_splitter->count();
        treeRoot->removeItem(item, this, index);
        if (m_splitter->count() < panesWithItem) {
            // Moved within this splitter: it keeps its size, the others theirs.
            QList<int> sizes = oldSizes;
            const int oldIndex = int(oldChildren.indexOf(item));
            if (oldIndex >= 0 && oldIndex < sizes.size()) {
                const int size = sizes.takeAt(oldIndex);
                sizes.insert(std::clamp(indexOf(item), 0, int(sizes.size())), size);
                m_splitter->setSizes(sizes);
            }
            return;
        }
        const int splitterOrientation = m_splitter->orientation();
        const float n = shareOf(relativeWidth, relativeHeight, splitterOrientation);
        const float r = relativeSize(splitterOrientation, item);
        const int panes = m_splitter->count();
        int total = extentOf(m_splitter, splitterOrientation) - (panes - 1) * m_splitter->handleWidth();
        if (total <= 0)
            total = nominalPaneExtent * panes;
        const double sum = double(n) + double(r);
        const double itemShare = sum > 0 ? double(n) / sum : 1.0 / panes;
        const int budget = truncated((1.0 - itemShare) * total);
        const double oldTotal = std::accumulate(oldSizes.begin(), oldSizes.end(), 0.0);
        QList<int> sizes;
        const int itemIndex = indexOf(item);
        int old = 0;
        for (int pane = 0; pane < panes; ++pane) {
            if (pane == itemIndex) {
                sizes.push_back(truncated(itemShare * total));
                continue;
            }
            const double oldSize = old < oldSizes.size() ? oldSizes.at(old) : 0.0;
            ++old;
            // A splitter not laid out yet shares the rest out evenly.
            sizes.push_back(oldTotal > 0 ? truncated(oldSize / oldTotal * budget) : budget / std::max(1, panes - 1));
        }
        m_splitter->setSizes(sizes);
        return;
    }

    // This item is split: a new inner item takes its place and holds both.
    if (!m_parentItem)
        return;
    DisplayLayoutItem* parent = m_parentItem;
    const int extentBefore = extentOf(m_frame, orientation == 0 ? Qt::Horizontal : orientation);
    auto* wrapper = new DisplayLayoutItem(parent, m_settings, m_permittedOrientations);
    wrapper->createSplitter();
    parent->replaceChild(this, wrapper);
    m_parentItem = wrapper;
    wrapper->setOrientation(orientation);
    if (index != 0) {
        wrapper->insertChild(0, this);
        wrapper->insertChild(1, item);
    } else {
        wrapper->insertChild(0, item);
        wrapper->insertChild(1, this);
    }
    const int splitterOrientation = wrapper->m_splitter->orientation();
    const float n = shareOf(relativeWidth, relativeHeight, splitterOrientation);
    const float r = relativeSize(splitterOrientation, item);
    int total = extentBefore - wrapper->m_splitter->handleWidth();
    if (total <= 0)
        total = 2 * nominalPaneExtent;
    const double sum = double(n) + double(r);
    const int itemSize = sum > 0 ? truncated(double(n) / sum * total) : total / 2;
    const int ownSize = sum > 0 ? truncated(double(r) / sum * total) : total / 2;
    wrapper->m_splitter->setSizes(index != 0 ? QList<int> { ownSize, itemSize } : QList<int> { itemSize, ownSize });
    treeRoot->removeItem(item, wrapper, index != 0 ? 1 : 0);
    treeRoot->simplify();
}

bool DisplayLayoutItem::removeItem(DisplayLayoutItem* item, const DisplayLayoutItem* keepParent, int keepIndex)
{
    for (int i = 0; i < childCount(); ++i) {
        if (m_children.at(i) == item && !(this == keepParent && i == keepIndex)) {
            removeChildAt(i);
            return true;
        }
    }
    for (int i = 0; i < childCount(); ++i) {
        if (m_children.at(i)->removeItem(item, keepParent, keepIndex))
            return true;
    }
    return false;
}

void DisplayLayoutItem::simplify()
{
    if (!m_splitter)
        return;
    // The root keeps its single top item.
    const bool dissolves = m_parentItem != nullptr && m_orientation != 0;
    for (int i = 0; dissolves && i < childCount();) {
        DisplayLayoutItem* inner = m_children.at(i);
        if (!inner->m_splitter || inner->m_orientation != m_orientation || inner->childCount() < 2) {
            ++i;
            continue;
        }
        QList<int> sizes = m_splitter->sizes();
        if (i < sizes.size())
            sizes.removeAt(i);
        const QList<int> innerSizes = inner->m_splitter->sizes();
        for (int k = 0; k < innerSizes.size(); ++k)
            sizes.insert(std::min(int(sizes.size()), i + k), innerSizes.at(k));
        const int moving = inner->childCount() - 1;
        for (int k = 0; k < moving; ++k)
            insertChild(i + k, inner->child(k));
        // The inner item collapses when its last child is left: that child
        // takes its place right after the others.
        for (int k = 0; k < moving; ++k)
            inner->removeChildAt(0);
        m_splitter->setSizes(sizes);
        // The children that came up are looked at again: they may be inner
        // items of this orientation too.
    }
    for (DisplayLayoutItem* child : std::as_const(m_children))
        child->simplify();
}

float DisplayLayoutItem::relativeSize(int orientation, const DisplayLayoutItem* ignored) const
{
    if (this == ignored)
        return 0;
    if (!m_splitter) {
        DisplayPluginInterface* display = m_leaf ? m_leaf->display() : nullptr;
        if (!display)
            return 0;
        const auto [width, height] = display->relativeSize();
        return shareOf(width, height, orientation);
    }
    float sum = 0;
    bool ignoresChild = false;
    for (const DisplayLayoutItem* child : m_children) {
        sum += child->relativeSize(orientation, ignored);
        ignoresChild = ignoresChild || child == ignored;
    }
    if (m_orientation != orientation) {
        const int panes = childCount() - (ignoresChild ? 1 : 0);
        if (panes > 0)
            sum /= float(panes);
    }
    return sum;
}

int DisplayLayoutItem::subtreeDepth() const
{
    int depth = 0;
    for (const DisplayLayoutItem* item = m_parentItem; item; item = item->m_parentItem)
        ++depth;
    int deepest = depth;
    for (const DisplayLayoutItem* child : m_children)
        deepest = std::max(deepest, child->subtreeDepth());
    return deepest;
}

bool DisplayLayoutItem::contains(const DisplayLayoutItem* item) const
{
    return std::any_of(m_children.begin(), m_children.end(),
        [item](const DisplayLayoutItem* child) { return child == item || child->contains(item); });
}

DisplayLayoutItem* DisplayLayoutItem::itemAt(const QPoint& globalPos) const
{
    if (m_children.isEmpty()) {
        if (!m_frame)
            return nullptr;
        const QRect global(m_frame->mapToGlobal(QPoint(0, 0)), m_frame->size());
        return global.contains(globalPos) ? const_cast<DisplayLayoutItem*>(this) : nullptr;
    }
    for (const DisplayLayoutItem* child : m_children) {
        if (DisplayLayoutItem* found = child->itemAt(globalPos))
            return found;
    }
    return nullptr;
}

void DisplayLayoutItem::removeFromLayout()
{
    DisplayLayoutItem* treeRoot = root();
    if (DisplayLayoutBaseLeaf* leaf = m_leaf) {
        setLeaf(nullptr);
        delete leaf;
    }
    delete m_frame;
    if (m_parentItem)
        m_parentItem->removeChildAt(m_parentItem->indexOf(this));
    m_parentItem = nullptr;
    delete this;
    // The pointer is already inside the leaf that took the space: no enter
    // event will come to show its buttons.
    if (DisplayLayoutItem* under = treeRoot->itemAt(QCursor::pos())) {
        if (auto* general = qobject_cast<DisplayLayoutGeneralLeaf*>(under->leaf()))
            general->showButtons();
    }
}

QList<DisplayLayoutItemPosition> DisplayLayoutItem::positionStack() const
{
    QList<DisplayLayoutItemPosition> stack;
    for (const DisplayLayoutItem* item = this; item->m_parentItem && item->m_parentItem->m_parentItem;
         item = item->m_parentItem) {
        const DisplayLayoutItem* parent = item->m_parentItem;
        const int index = parent->indexOf(item);
        DisplayLayoutItemPosition position;
        position.previous = index > 0 ? parent->child(index - 1) : nullptr;
        position.next = index + 1 < parent->childCount() ? parent->child(index + 1) : nullptr;
        position.orientation = parent->orientation();
        stack.push_back(position);
    }
    return stack;
}

DisplayLayoutItem* DisplayLayoutItem::root()
{
    DisplayLayoutItem* item = this;
    while (item->m_parentItem)
        item = item->m_parentItem;
    return item;
}

void DisplayLayoutItem::layoutChanged()
{
    if (m_settings)
        m_settings->setModified(true);
}

QVariantHash DisplayLayoutItem::saveState(const ContainerState& containerState) const
{
    QVariantHash state;
    state.insert(QStringLiteral("permittedOrientations"), m_permittedOrientations);
    state.insert(QStringLiteral("orientation"), m_orientation);
    if (m_leaf) {
        state.insert(QStringLiteral("isLeaf"), true);
        state.insert(QStringLiteral("leafClassName"), QString::fromLatin1(m_leaf->metaObject()->className()));
        // A leaf without a display is written without one; the reader
        // leaves it out.
        if (DisplayPluginInterface* display = m_leaf->display()) {
            const QString className = displayClassName(display);
            state.insert(QStringLiteral("displayClassName"), className);
            if (className == QLatin1String("TimelineContainerDisplay"))
                state.insert(QStringLiteral("timelineContainerState"),
                    containerState ? containerState(display) : QVariantHash());
            else if (display->settings())
                state.insert(QStringLiteral("displayIdentifier"), display->settings()->instanceId());
        }
    } else if (m_splitter) {
        state.insert(QStringLiteral("isLeaf"), false);
        QVariantList children;
        for (const DisplayLayoutItem* child : m_children)
            children.push_back(child->saveState(containerState));
        state.insert(QStringLiteral("children"), children);
        state.insert(QStringLiteral("splitterState"), m_splitter->saveState());
    }
    return state;
}

DisplayLayoutDraggingWidget* DisplayLayoutItem::draggingWidget()
{
    if (!m_draggingWidget && m_frame)
        m_draggingWidget = new DisplayLayoutDraggingWidget(this);
    return m_draggingWidget;
}

void DisplayLayoutItem::startDrag()
{
    DisplayLayoutItem* treeRoot = root();
    if (treeRoot->m_dragging || !m_leaf || !m_leaf->widget() || treeRoot == this)
        return;
    const QPointer<DisplayLayoutDraggingWidget> overlay = treeRoot->draggingWidget();
    if (!overlay)
        return;
    treeRoot->m_dragging = true;

    QWidget* leafWidget = m_leaf->widget();
    QPixmap pixmap(leafWidget->size() * leafWidget->devicePixelRatioF());
    pixmap.setDevicePixelRatio(leafWidget->devicePixelRatioF());
    pixmap.fill(Qt::transparent);
    leafWidget->render(&pixmap, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    if (leafWidget->width() > 600 || leafWidget->height() > 600)
        pixmap
            = pixmap.scaled(QSize(600, 600) * pixmap.devicePixelRatio(), Qt::KeepAspectRatio, Qt::SmoothTransformation);

    // A format of this drag alone: no drop site anywhere recognises it. The
    // drop is computed from the pointer, not from the data.
    auto* data = new QMimeData;
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << "the real content is qt meta data\n";
    data->setData(
        QStringLiteral("application/x-orvane-view-layout-%1-data").arg(QRandomGenerator::global()->generate()), bytes);
    auto* drag = new QDrag(m_frame);
    drag->setMimeData(data);
    drag->setPixmap(pixmap);
    QPixmap invisible(1, 1);
    invisible.fill(Qt::transparent);
    drag->setDragCursor(invisible, Qt::IgnoreAction);

    const QPointer<DisplayLayoutItem> guardedRoot(treeRoot);
    BaseSettings* settings = m_settings;
    overlay->begin(this);
    // Once the drag runs its own loop, the overlay watches the keys before
    // the drag does, so that Escape is seen as a cancel.
    QTimer::singleShot(0, overlay, [overlay] {
        if (overlay)
            qApp->installEventFilter(overlay);
    });
    drag->exec(Qt::MoveAction, Qt::MoveAction);
    drag->deleteLater();
    if (!overlay || !guardedRoot)
        return;
    const bool applied = overlay->end(false);
    guardedRoot->m_dragging = false;
    if (applied && settings)
        settings->setModified(true);
}
