#include "view/DisplayLayout.h"

#include "view/DisplayClassName.h"
#include "view/DisplayLayoutBaseLeaf.h"
#include "view/DisplayLayoutItem.h"
#include "view/DisplayLayoutReader.h"
#include "view/DisplayLayoutRestoreContext.h"
#include "view/DisplayLayoutStateLimits.h"

#include "display/shared/DisplayPluginInterface.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QDebug>
#include <QFrame>
#include <QSplitter>

#include <algorithm>

namespace {

const QString timelineContainerClass = QStringLiteral("TimelineContainerDisplay");
const QString timeAxisClass = QStringLiteral("TimeScaleDisplay");

// Placement flags of a display.
constexpr int appendFlag = 1;
constexpr int nextToSameClassFlag = 2;

void collectLeaves(const DisplayLayoutItem* item, QList<DisplayLayoutBaseLeaf*>& leaves)
{
    for (int i = 0; i < item->childCount(); ++i) {
        const DisplayLayoutItem* child = item->child(i);
        if (child->isLeaf())
            leaves.push_back(child->leaf());
        else
            collectLeaves(child, leaves);
    }
}

void collectDisplays(const DisplayLayoutItem* item, QList<DisplayPluginInterface*>& displays)
{
    if (item->leaf() && item->leaf()->display())
        displays.push_back(item->leaf()->display());
    for (int i = 0; i < item->childCount(); ++i)
        collectDisplays(item->child(i), displays);
}

int endOffset(const DisplayLayoutItem* item)
{
    return item->isLeaf() ? 1 : item->childCount();
}

} // namespace

DisplayLayout::DisplayLayout(BaseSettings* settings)
    : m_settings(settings)
    , m_root(std::make_unique<DisplayLayoutItem>(nullptr, settings, 3))
{
}

DisplayLayout::~DisplayLayout() = default;

QWidget* DisplayLayout::widget() const
{
    return m_root->widget();
}

DisplayLayoutItem* DisplayLayout::top() const
{
    return m_root->childCount() > 0 ? m_root->child(0) : nullptr;
}

void DisplayLayout::setPermittedOrientations(unsigned permitted)
{
    m_permittedOrientations = permitted;
    m_root->setPermittedOrientations(permitted);
}

void DisplayLayout::setMovable(bool movable)
{
    if (movable == m_movable)
        return;
    m_movable = movable;
    for (DisplayLayoutBaseLeaf* leaf : leaves()) {
        if (leaf)
            leaf->setMovable(movable);
    }
}

QList<DisplayLayoutBaseLeaf*> DisplayLayout::leaves() const
{
    QList<DisplayLayoutBaseLeaf*> result;
    collectLeaves(m_root.get(), result);
    return result;
}

QList<DisplayPluginInterface*> DisplayLayout::displays() const
{
    QList<DisplayPluginInterface*> result;
    collectDisplays(m_root.get(), result);
    return result;
}

DisplayLayoutItem* DisplayLayout::insertDisplay(const QString& className, int placement,
    const QList<DisplayLayoutItemPosition>& positionStack, float relativeWidth, float relativeHeight)
{
    const int stretch = className == timeAxisClass ? 0 : 1;
    if (m_root->childCount() == 0) {
        auto* item = new DisplayLayoutItem(m_root.get(), m_settings, m_permittedOrientations);
        item->setStretchFactor(stretch);
        m_root->insertItem(0, item, 0, relativeWidth, relativeHeight);
        return item;
    }
    auto* item = new DisplayLayoutItem(nullptr, m_settings, m_permittedOrientations);
    item->setStretchFactor(stretch);

    Place place = placeFromStack(positionStack);
    if (!place.item)
        place = heuristicPlace(className, placement);
    int orientation = place.orientation;
    if (orientation != 0 && (unsigned(orientation) & m_permittedOrientations) == 0)
        orientation = int(m_permittedOrientations);

    DisplayLayoutItem* target = place.item;
    DisplayLayoutItem* parent = target->parentItem();
    if (parent == m_root.get()) {
        target->insertItem(place.offset, item, orientation, relativeWidth, relativeHeight);
    } else if (orientation == parent->orientation() || parent->orientation() == 0 || orientation == 0) {
        parent->setOrientation(orientation);
        parent->insertItem(parent->indexOf(target) + place.offset, item, orientation, relativeWidth, relativeHeight);
    } else {
        target->insertItem(place.offset, item, orientation, relativeWidth, relativeHeight);
    }
    return item;
}

DisplayLayout::Place DisplayLayout::placeFromStack(const QList<DisplayLayoutItemPosition>& positionStack) const
{
    Place last;
    const DisplayLayoutItem* root = m_root.get();
    const auto inTree
        = [root](const DisplayLayoutItem* item) { return item && (item == root || root->contains(item)); };
    for (const DisplayLayoutItemPosition& position : positionStack) {
        Place candidate;
        // Only now that the pointer is known to be live is it used.
        if (inTree(position.previous))
            candidate = { const_cast<DisplayLayoutItem*>(position.previous), 1, position.orientation };
        else if (inTree(position.next))
            candidate = { const_cast<DisplayLayoutItem*>(position.next), 0, position.orientation };
        else
            continue;
        // The root holds only the top item: a place next to the root is one
        // inside the top item.
        if (candidate.item == root)
            candidate.item = top();
        last = candidate;
        const unsigned depth = unsigned(candidate.item->subtreeDepth());
        const unsigned limit = unsigned(m_maximumDepth);
        if (depth < limit || (depth == limit && !candidate.item->isLeaf()))
            return candidate;
    }
    return last;
}

DisplayLayout::Place DisplayLayout::heuristicPlace(const QString& className, int placement) const
{
    DisplayLayoutItem* topItem = top();
    const QList<DisplayLayoutBaseLeaf*> allLeaves = leaves();
    const auto holdsContainer = [](const DisplayLayoutBaseLeaf* leaf) {
        return leaf && displayClassName(leaf->display()) == timelineContainerClass;
    };

    if (className == timelineContainerClass)
        return { topItem, 0, Qt::Horizontal };

    if ((placement & nextToSameClassFlag) != 0) {
        DisplayLayoutBaseLeaf* largest = nullptr;
        qint64 largestArea = -1;
        for (DisplayLayoutBaseLeaf* leaf : allLeaves) {
            if (!leaf || !leaf->item() || !leaf->widget() || displayClassName(leaf->display()) != className)
                continue;
            const qint64 area = qint64(leaf->widget()->width()) * leaf->widget()->height();
            if (area > largestArea) {
                largest = leaf;
                largestArea = area;
            }
        }
        if (largest) {
            const QWidget* frame = largest->item()->widget();
            return { largest->item(), 1, frame->width() < frame->height() ? Qt::Vertical : Qt::Horizontal };
        }
    }

    const bool appends = (placement & appendFlag) != 0;
    if (topItem->childCount() >= 2 && topItem->orientation() != Qt::Vertical) {
        DisplayLayoutItem* column = topItem->child(0);
        const auto container = std::find_if(allLeaves.begin(), allLeaves.end(), holdsContainer);
        if (container != allLeaves.end() && (*container)->widget()) {
            const QWidget* leafWidget = (*container)->widget();
            const QPoint middle = leafWidget->mapTo(widget(), QPoint(leafWidget->width() / 2, 0));
            if (middle.x() <= widget()->width() / 2)
                column = topItem->child(topItem->childCount() - 1);
        }
        return { column, appends ? endOffset(column) : 0, Qt::Vertical };
    }

    if (std::any_of(allLeaves.begin(), allLeaves.end(), holdsContainer))
        return { topItem, endOffset(topItem), Qt::Horizontal };
    return { topItem, appends ? endOffset(topItem) : 0, Qt::Vertical };
}

void DisplayLayout::setDisplayOpener(DisplayLayoutItem::DisplayOpener opener)
{
    m_displayOpener = std::move(opener);
    m_root->setDisplayOpener(m_displayOpener);
}

QVariantHash DisplayLayout::saveState(const DisplayLayoutItem::ContainerState& containerState) const
{
    return m_root->saveState(containerState);
}

DisplayLayout::RestoreResult DisplayLayout::restoreState(
    const QVariantHash& state, const DisplayLayoutRestoreContext& context)
{
    RestoreResult result;
    if (const QString why = DisplayLayoutStateLimits::problem(state); !why.isEmpty()) {
        result.problem
            = QCoreApplication::translate("DisplayLayout", "The stored display layout cannot be used: %1.").arg(why);
        qWarning().noquote() << result.problem;
        return result;
    }
    DisplayLayoutReader reader(m_settings, context);
    std::unique_ptr<DisplayLayoutItem> root = reader.readRoot(state);
    if (!root)
        root = std::make_unique<DisplayLayoutItem>(nullptr, m_settings, 3);
    QWidget* host = widget()->parentWidget();
    QLayout* hostLayout = host ? host->layout() : nullptr;
    const int hostIndex = hostLayout ? hostLayout->indexOf(widget()) : -1;
    // The new tree takes the old one's place in the owner's widget.
    if (hostLayout && hostIndex >= 0) {
        if (auto* box = qobject_cast<QBoxLayout*>(hostLayout))
            box->insertWidget(hostIndex, root->widget());
        else
            hostLayout->addWidget(root->widget());
    }
    root->setDisplayOpener(m_displayOpener);
    std::swap(m_root, root);
    root.reset();
    // A restricted layout (the timeline container's) stays restricted.
    if (m_permittedOrientations != 3)
        m_root->setPermittedOrientations(m_permittedOrientations);
    result.restored = true;
    result.warnings = reader.warnings();
    result.displays = reader.takeDisplays();
    return result;
}
