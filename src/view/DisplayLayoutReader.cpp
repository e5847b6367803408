#include "view/DisplayLayoutReader.h"

#include "view/DisplayLayoutGeneralLeaf.h"
#include "view/DisplayLayoutItem.h"
#include "view/DisplayLayoutRestoreContext.h"
#include "view/DisplayLayoutTimelineLeaf.h"

#include "display/shared/DisplayPluginInterface.h"
#include "settings/DisplaySettings.h"
#include "settings/SplitterState.h"

#include <QDebug>
#include <QRandomGenerator>
#include <QVariantList>

#include <algorithm>

namespace {

const QString containerClass = QStringLiteral("TimelineContainerDisplay");

// Larger stored pane sizes are nonsense; the splitter shares its space out
// in their proportions anyway.
constexpr int largestPaneSize = 1 << 20;

unsigned permittedOf(const QVariantHash& state)
{
    const auto found = state.constFind(QStringLiteral("permittedOrientations"));
    return found == state.constEnd() ? 3U : found->toUInt();
}

} // namespace

DisplayLayoutReader::DisplayLayoutReader(BaseSettings* settings, const DisplayLayoutRestoreContext& context)
    : m_settings(settings)
    , m_context(context)
{
}

DisplayLayoutReader::~DisplayLayoutReader() = default;

std::vector<std::unique_ptr<DisplayPluginInterface>> DisplayLayoutReader::takeDisplays()
{
    return std::exchange(m_displays, {});
}

std::unique_ptr<DisplayLayoutItem> DisplayLayoutReader::readRoot(const QVariantHash& state)
{
    std::unique_ptr<DisplayLayoutItem> item
        = state.value(QStringLiteral("isLeaf")).toBool() ? readLeaf(state) : readInner(state, true);
    if (!item)
        return nullptr;
    // The root holds the top item alone: a stored root that is a leaf or
    // has several panes gets a root above it.
    if (item->isLeaf() || item->childCount() > 1) {
        auto root = std::make_unique<DisplayLayoutItem>(nullptr, m_settings, 3);
        root->insertChild(0, item.release());
        return root;
    }
    return item;
}

std::unique_ptr<DisplayLayoutItem> DisplayLayoutReader::read(const QVariantHash& state)
{
    return state.value(QStringLiteral("isLeaf")).toBool() ? readLeaf(state) : readInner(state, false);
}

std::unique_ptr<DisplayLayoutItem> DisplayLayoutReader::readInner(const QVariantHash& state, bool keepsSinglePane)
{
    const QVariantList children = state.value(QStringLiteral("children")).toList();
    std::vector<std::unique_ptr<DisplayLayoutItem>> read;
    QList<int> kept;
    for (int i = 0; i < children.size(); ++i) {
        if (std::unique_ptr<DisplayLayoutItem> child = this->read(children.at(i).toHash())) {
            read.push_back(std::move(child));
            kept.push_back(i);
        }
    }
    // A splitter left with one pane is that pane.
    if (!keepsSinglePane && read.size() < 2)
        return read.empty() ? nullptr : std::move(read.front());

    const unsigned permitted = permittedOf(state);
    auto item = std::make_unique<DisplayLayoutItem>(nullptr, m_settings, permitted);
    item->createSplitter();
    item->setOrientation(state.value(QStringLiteral("orientation")).toInt());
    for (std::unique_ptr<DisplayLayoutItem>& child : read)
        item->insertChild(item->childCount(), child.release());

    const auto stored = state.constFind(QStringLiteral("splitterState"));
    if (stored != state.constEnd()) {
        const std::optional<SplitterState> splitter = SplitterState::fromByteArray(stored->toByteArray());
        if (splitter && splitter->sizes.size() == children.size()) {
            QList<int> sizes;
            for (int index : std::as_const(kept))
                sizes.push_back(std::clamp(splitter->sizes.at(index), 0, largestPaneSize));
            item->splitter()->setSizes(sizes);
        }
    }
    item->setPermittedOrientations(permitted);
    return item;
}

std::unique_ptr<DisplayLayoutItem> DisplayLayoutReader::readLeaf(const QVariantHash& state)
{
    std::unique_ptr<DisplayPluginInterface> display = makeDisplay(state);
    if (!display)
        return nullptr;
    const unsigned permitted = permittedOf(state);
    auto item = std::make_unique<DisplayLayoutItem>(nullptr, m_settings, permitted);
    item->setOrientation(state.value(QStringLiteral("orientation")).toInt());
    if (state.value(QStringLiteral("displayClassName")).toString() == QLatin1String("TimeScaleDisplay"))
        item->setStretchFactor(0);
    // A known display under an unknown leaf class still gets a leaf.
    DisplayLayoutBaseLeaf* leaf = nullptr;
    if (state.value(QStringLiteral("leafClassName")).toString() == QLatin1String("DisplayLayoutTimelineLeaf"))
        leaf = new DisplayLayoutTimelineLeaf(item.get(), false);
    else
        leaf = new DisplayLayoutGeneralLeaf(item.get(), false);
    item->setLeaf(leaf);
    leaf->setDisplay(display.get());
    m_displays.push_back(std::move(display));
    item->setPermittedOrientations(permitted);
    return item;
}

std::unique_ptr<DisplayPluginInterface> DisplayLayoutReader::makeDisplay(const QVariantHash& state)
{
    const QString className = state.value(QStringLiteral("displayClassName")).toString();
    std::unique_ptr<DisplayPluginInterface> display;
    if (className == containerClass && m_context.makeTimelineContainer) {
        display = m_context.makeTimelineContainer(state.value(QStringLiteral("timelineContainerState")).toHash());
    } else if (DisplayPluginInterface* prototype = m_context.prototypes.value(className)) {
        display = prototype->createDisplay();
        if (display)
            restoreSettings(display.get(), state.value(QStringLiteral("displayIdentifier")).toString());
    }
    if (!display) {
        const QString warning = className.isEmpty()
            ? QStringLiteral("A stored display layout holds a leaf without a display; it is left out.")
            : QStringLiteral("A stored display layout holds a display of the unknown kind \"%1\"; it is left out.")
                  .arg(className);
        qWarning().noquote() << warning;
        m_warnings.push_back(warning);
    }
    return display;
}

void DisplayLayoutReader::restoreSettings(DisplayPluginInterface* display, const QString& identifier)
{
    DisplaySettings* settings = display->settings();
    if (!settings)
        return;
    const auto stored
        = identifier.isEmpty() ? m_context.displaySettings.constEnd() : m_context.displaySettings.constFind(identifier);
    if (stored == m_context.displaySettings.constEnd()) {
        settings->setInstanceId(freshIdentifier(display));
    } else {
        // A second display stored under the same identifier would share the
        // first one's settings entry when saved: it gets one of its own.
        settings->setInstanceId(m_usedIdentifiers.contains(identifier) ? freshIdentifier(display) : identifier);
        settings->restoreState(stored.value());
        settings->setStoredId(identifier);
    }
    m_usedIdentifiers.insert(settings->instanceId());
}

QString DisplayLayoutReader::freshIdentifier(const DisplayPluginInterface* display) const
{
    const QString base = QString::number(reinterpret_cast<quintptr>(display));
    QString candidate = base;
    while (m_context.displaySettings.contains(candidate) || m_usedIdentifiers.contains(candidate))
        candidate = base + QString::number(QRandomGenerator::global()->bounded(1000, 10000));
    return candidate;
}
