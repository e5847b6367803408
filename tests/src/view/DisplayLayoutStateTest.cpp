// The stored state of a display layout: writing it, reading it back into a
// new tree, and refusing or cleaning a state from a hostile settings file.

#include "LayoutTestSupport.h"

#include "settings/SplitterState.h"
#include "view/DisplayLayoutRestoreContext.h"
#include "view/DisplayLayoutStateLimits.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

using layouttest::ShownLayout;

// Prototypes of the tests' kinds and the stored settings of displays.
struct Catalogue {
    Catalogue()
    {
        for (const DisplayKind* kind : { &layouttest::chartKind(), &layouttest::summaryKind(),
                 &layouttest::timeAxisKind(), &layouttest::containerKind() })
            prototypes.push_back(layouttest::prototypeOf(*kind));
        for (const auto& prototype : prototypes)
            context.prototypes.insert(displayClassName(prototype.get()), prototype.get());
        // The container is made by its own maker, not by its prototype.
        context.prototypes.remove(QStringLiteral("TimelineContainerDisplay"));
        for (const char* name : { "A", "B" })
            context.displaySettings.insert(QString::fromLatin1(name), {});
    }

    std::vector<std::unique_ptr<CataloguedDisplay>> prototypes;
    DisplayLayoutRestoreContext context;
};

// Names the displays of a shown layout by their settings identifiers and
// records their settings in the catalogue's table.
void storeSettings(ShownLayout& shown, Catalogue& catalogue)
{
    for (auto& [name, display] : shown.displays) {
        display->settings()->setInstanceId(name);
        catalogue.context.displaySettings.insert(name, display->settings()->saveState());
    }
}

// Takes the restored displays over, named by their identifiers.
void adopt(ShownLayout& shown, DisplayLayout::RestoreResult& result)
{
    for (auto& display : result.displays) {
        const QString name = display->settings()->instanceId();
        display->object()->setObjectName(name);
        shown.displays[name] = std::move(display);
    }
}

// V(A,H(B,C),X) with C's settings changed and uneven panes.
void arrange(ShownLayout& shown)
{
    shown.open("A");
    shown.open("B");
    shown.open("C");
    shown.itemOf("B")->insertItem(1, shown.itemOf("C"), Qt::Horizontal, 0.5F, 0.5F);
    shown.open("X", layouttest::timeAxisKind());
    shown.top()->insertItem(3, shown.itemOf("X"), Qt::Vertical, 1.0F, 0.05F);
    ShownLayout::settle();
    QSplitter* top = shown.top()->splitter();
    top->setSizes({ 300, 200, 60 });
    shown.itemOf("B")->parentItem()->splitter()->setSizes({ 500, 300 });
    ShownLayout::settle();
    shown.displays["C"]->settings()->setValue("flag", true);
}

TEST(DisplayLayoutState, RoundTripGivesTheSameArrangementSizesAndSettings)
{
    Catalogue catalogue;
    ShownLayout original;
    arrange(original);
    storeSettings(original, catalogue);
    ASSERT_EQ(original.shape(), "V(A,H(B,C),X)");
    const QVariantHash state = original.layout->saveState();
    const QList<int> topSizes = original.top()->splitter()->sizes();
    const QList<int> innerSizes = original.itemOf("B")->parentItem()->splitter()->sizes();

    ShownLayout restored;
    restored.open("Old");
    auto result = restored.layout->restoreState(state, catalogue.context);
    ASSERT_TRUE(result.restored) << result.problem.toStdString();
    EXPECT_TRUE(result.warnings.isEmpty());
    EXPECT_EQ(result.displays.size(), 4U);
    adopt(restored, result);
    ShownLayout::settle();

    EXPECT_EQ(restored.shape(), "V(A,H(B,C),X)");
    EXPECT_EQ(restored.displays["Old"]->widget()->parent(), nullptr) << "the old tree's display was handed back";
    EXPECT_EQ(restored.top()->splitter()->sizes(), topSizes);
    EXPECT_EQ(restored.itemOf("B")->parentItem()->splitter()->sizes(), innerSizes);
    EXPECT_EQ(restored.itemOf("X")->stretchFactor(), 0);
    EXPECT_EQ(restored.top()->splitter()->widget(2)->sizePolicy().verticalStretch(), 0);
    EXPECT_TRUE(restored.displays["C"]->settings()->value<bool>("flag"));
    EXPECT_FALSE(restored.displays["A"]->settings()->value<bool>("flag"));
    EXPECT_EQ(restored.displays["C"]->settings()->storedId(), "C");
    for (DisplayLayoutBaseLeaf* leaf : restored.layout->leaves())
        EXPECT_FALSE(leaf->isMovable());
    EXPECT_TRUE(ShownLayout::consistent(restored.layout->root()));
    // And it saves to the same state again (the root's single pane has no
    // size of its own).
    EXPECT_EQ(restored.layout->saveState().value("children"), state.value("children"));
}

TEST(DisplayLayoutState, WritesEachItemKindWithItsKeys)
{
    ShownLayout shown;
    shown.open("A");
    shown.open("T", layouttest::containerKind());
    shown.displays["A"]->settings()->setInstanceId("id-A");
    const QVariantHash containerState { { "undocked", false },
        { "layoutData", QVariantHash { { "orientation", 2 } } } };
    const QVariantHash state = shown.layout->saveState([&](DisplayPluginInterface* container) {
        EXPECT_EQ(container, shown.displays["T"].get());
        return containerState;
    });
    EXPECT_EQ(state.value("isLeaf"), false);
    const QVariantList rootChildren = state.value("children").toList();
    ASSERT_EQ(rootChildren.size(), 1);
    const QVariantHash top = rootChildren[0].toHash();
    EXPECT_EQ(top.value("orientation").toInt(), int(Qt::Horizontal));
    EXPECT_EQ(top.value("permittedOrientations").typeId(), QMetaType::UInt);
    const std::optional<SplitterState> splitter
        = SplitterState::fromByteArray(top.value("splitterState").toByteArray());
    ASSERT_TRUE(splitter);
    EXPECT_EQ(splitter->sizes.size(), 2);
    const QVariantList leaves = top.value("children").toList();
    ASSERT_EQ(leaves.size(), 2);
    const QVariantHash container = leaves[0].toHash();
    EXPECT_EQ(container.value("isLeaf"), true);
    EXPECT_EQ(container.value("leafClassName"), "DisplayLayoutGeneralLeaf");
    EXPECT_EQ(container.value("displayClassName"), "TimelineContainerDisplay");
    EXPECT_EQ(container.value("timelineContainerState").toHash(), containerState);
    EXPECT_FALSE(container.contains("displayIdentifier"));
    const QVariantHash chart = leaves[1].toHash();
    EXPECT_EQ(chart.value("displayClassName"), "ChartTestDisplay");
    EXPECT_EQ(chart.value("displayIdentifier"), "id-A");
    EXPECT_FALSE(chart.contains("children"));
}

QVariantHash leafState(const QString& identifier, const char* className = "ChartTestDisplay")
{
    return { { "isLeaf", true }, { "leafClassName", "DisplayLayoutGeneralLeaf" },
        { "displayClassName", QString::fromLatin1(className) }, { "displayIdentifier", identifier } };
}

QVariantHash innerState(const QVariantList& children, int orientation = Qt::Vertical)
{
    return { { "isLeaf", false }, { "orientation", orientation }, { "children", children } };
}

QVariantHash rootState(const QVariantHash& top)
{
    return innerState({ top }, 0);
}

TEST(DisplayLayoutState, ContainerIsMadeFromItsOwnState)
{
    Catalogue catalogue;
    QVariantHash given;
    catalogue.context.makeTimelineContainer
        = [&given](const QVariantHash& state) -> std::unique_ptr<DisplayPluginInterface> {
        given = state;
        return std::make_unique<CataloguedDisplay>(layouttest::containerKind(), layouttest::recordingFactory(), true);
    };
    QVariantHash container = leafState({}, "TimelineContainerDisplay");
    container.remove("displayIdentifier");
    container.insert("timelineContainerState", QVariantHash { { "undocked", true } });
    ShownLayout shown;
    auto result = shown.layout->restoreState(
        rootState(innerState({ container, leafState("A") }, Qt::Horizontal)), catalogue.context);
    ASSERT_TRUE(result.restored);
    EXPECT_EQ(given, (QVariantHash { { "undocked", true } }));
    ASSERT_EQ(result.displays.size(), 2U);
    EXPECT_EQ(displayClassName(result.displays[0].get()), "TimelineContainerDisplay");
    adopt(shown, result);
}

TEST(DisplayLayoutState, ReadsMissingAndRestrictedKeysAsTheirDefaults)
{
    Catalogue catalogue;
    ShownLayout shown;
    // No "isLeaf": an inner item; no "children": none.
    auto empty = shown.layout->restoreState({ { "orientation", 0 } }, catalogue.context);
    ASSERT_TRUE(empty.restored);
    EXPECT_EQ(shown.shape(), "-");
    EXPECT_FALSE(shown.layout->root()->isLeaf());

    QVariantHash restricted = innerState({ leafState("A"), leafState("B") }, Qt::Horizontal);
    restricted.insert("permittedOrientations", 2U);
    auto result = shown.layout->restoreState(rootState(restricted), catalogue.context);
    ASSERT_TRUE(result.restored);
    adopt(shown, result);
    EXPECT_EQ(shown.shape(), "V(A,B)");
    EXPECT_EQ(shown.top()->splitter()->orientation(), Qt::Vertical);
}

TEST(DisplayLayoutState, NewLayoutsGoWhereTheOldTreeWas)
{
    Catalogue catalogue;
    ShownLayout shown;
    QWidget* before = shown.layout->widget();
    auto result = shown.layout->restoreState(rootState(leafState("A")), catalogue.context);
    ASSERT_TRUE(result.restored);
    adopt(shown, result);
    EXPECT_NE(shown.layout->widget(), before);
    EXPECT_EQ(shown.layout->widget()->parentWidget(), &shown.window);
    EXPECT_EQ(shown.shape(), "A");
    // The restored tree takes new displays like a fresh one.
    shown.open("B");
    EXPECT_EQ(shown.shape(), "V(A,B)");
}

struct HostileCase {
    const char* name;
    std::function<QVariantHash()> state;
    // Empty when the state is cleaned rather than refused.
    const char* problem;
    // The tree that is built from a cleaned state.
    const char* shape;
    int warnings;
};

void PrintTo(const HostileCase& row, std::ostream* out)
{
    *out << row.name;
}

QVariantHash nestedState(int levels)
{
    QVariantHash item = innerState({ leafState("A"), leafState("B") });
    for (int level = 0; level < levels; ++level)
        item = innerState(
            { item, leafState(QStringLiteral("L%1").arg(level)) }, level % 2 ? Qt::Vertical : Qt::Horizontal);
    return rootState(item);
}

QVariantHash wideState(int panes)
{
    QVariantList children;
    for (int i = 0; i < panes; ++i)
        children.push_back(leafState(QStringLiteral("P%1").arg(i)));
    return rootState(innerState(children));
}

QVariantHash manyDisplaysState()
{
    QVariantList columns;
    for (int column = 0; column < 5; ++column) {
        QVariantList leaves;
        for (int i = 0; i < 60; ++i)
            leaves.push_back(leafState(QStringLiteral("C%1-%2").arg(column).arg(i)));
        columns.push_back(innerState(leaves));
    }
    return rootState(innerState(columns, Qt::Horizontal));
}

QVariantHash withChild(QVariantHash parent, const QString& key, const QVariant& value)
{
    QVariantList children = parent.value("children").toList();
    QVariantHash first = children[0].toHash();
    first.insert(key, value);
    children[0] = first;
    parent.insert("children", children);
    return parent;
}

const HostileCase hostileCases[] = {
    { "Deep", [] { return nestedState(8); }, "deeper", "", 0 },
    { "DeepestAllowed", [] { return nestedState(5); }, "", "H(V(H(V(H(V(A,B),L0),L1),L2),L3),L4)", 0 },
    { "Wide", [] { return wideState(65); }, "panes", "", 0 },
    { "WidestAllowed", [] { return wideState(64); }, "", nullptr, 0 },
    { "TooManyDisplays", manyDisplaysState, "displays", "", 0 },
    { "LeafFlagIsText", [] { return withChild(rootState(leafState("A")), "isLeaf", "yes"); }, "isLeaf", "", 0 },
    { "ChildrenAreText",
        [] {
            return QVariantHash { { "isLeaf", false }, { "children", "many" } };
        },
        "children", "", 0 },
    { "ChildIsNoHash", [] { return innerState({ QVariant(42) }); }, "hash", "", 0 },
    { "OrientationOutOfRange", [] { return withChild(rootState(leafState("A")), "orientation", 7); }, "orientation", "",
        0 },
    { "IdentifierIsANumber", [] { return withChild(rootState(leafState("A")), "displayIdentifier", 12); },
        "displayIdentifier", "", 0 },
    { "SplitterStateIsGarbage",
        [] {
            return QVariantHash { { "isLeaf", false }, { "splitterState", QByteArray("\xff\xff\xff\xff junk") } };
        },
        "splitterState", "", 0 },
    { "ContainerInsideContainer",
        [] {
            QVariantHash inner = leafState({}, "TimelineContainerDisplay");
            inner.insert("timelineContainerState", QVariantHash { { "layoutData", rootState(leafState("A")) } });
            QVariantHash outer = leafState({}, "TimelineContainerDisplay");
            outer.insert("timelineContainerState", QVariantHash { { "layoutData", rootState(inner) } });
            return rootState(outer);
        },
        "container", "", 0 },
    { "UnknownKindIsLeftOut",
        [] {
            return rootState(innerState({ leafState("A"), leafState("Z", "NoSuchDisplay"), leafState("B") }));
        },
        "", "V(A,B)", 1 },
    { "UnknownKindCollapsesItsSplitter",
        [] {
            return rootState(innerState(
                { leafState("A"), innerState({ leafState("Z", "NoSuchDisplay"), leafState("B") }, Qt::Horizontal) }));
        },
        "", "V(A,B)", 1 },
    { "OnlyUnknownKinds", [] { return rootState(leafState("Z", "NoSuchDisplay")); }, "", "-", 1 },
    { "ContainerWithoutItsMaker",
        [] {
            return rootState(innerState({ leafState("A"), leafState({}, "TimelineContainerDisplay") }));
        },
        "", "A", 1 },
};

class DisplayLayoutHostileStates : public testing::TestWithParam<HostileCase> { };

TEST_P(DisplayLayoutHostileStates, AreRefusedOrCleaned)
{
    const HostileCase& row = GetParam();
    Catalogue catalogue;
    for (const char* name : { "A", "B", "L0", "L1", "L2", "L3", "L4" })
        catalogue.context.displaySettings.insert(QString::fromLatin1(name), {});
    ShownLayout shown;
    shown.open("Kept");
    const int madeBefore = layouttest::widgetsMade();

    auto result = shown.layout->restoreState(row.state(), catalogue.context);
    if (*row.problem) {
        EXPECT_FALSE(result.restored);
        EXPECT_TRUE(result.problem.contains(QLatin1String(row.problem))) << result.problem.toStdString();
        EXPECT_TRUE(result.displays.empty());
        EXPECT_EQ(layouttest::widgetsMade(), madeBefore) << "nothing is built before the state is checked";
        EXPECT_EQ(shown.shape(), "Kept");
        return;
    }
    ASSERT_TRUE(result.restored) << result.problem.toStdString();
    EXPECT_EQ(result.warnings.size(), row.warnings);
    for (auto& display : result.displays) {
        const QString name = display->settings()->storedId();
        display->object()->setObjectName(name.isEmpty() ? QStringLiteral("fresh") : name);
        shown.displays[QString::number(shown.displays.size())] = std::move(display);
    }
    if (row.shape) {
        EXPECT_EQ(shown.shape(), QString::fromLatin1(row.shape));
    }
    EXPECT_TRUE(ShownLayout::consistent(shown.layout->root()));
}

INSTANTIATE_TEST_SUITE_P(Stored, DisplayLayoutHostileStates, testing::ValuesIn(hostileCases),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

TEST(DisplayLayoutState, DuplicateIdentifiersShareTheSettingsButNotTheIdentifier)
{
    Catalogue catalogue;
    ShownLayout source;
    source.open("A");
    source.displays["A"]->settings()->setValue("flag", true);
    catalogue.context.displaySettings.insert("A", source.displays["A"]->settings()->saveState());

    ShownLayout shown;
    auto result = shown.layout->restoreState(
        rootState(innerState({ leafState("A"), leafState("A"), leafState("unknown-id") })), catalogue.context);
    ASSERT_TRUE(result.restored);
    ASSERT_EQ(result.displays.size(), 3U);
    DisplaySettings* first = result.displays[0]->settings();
    DisplaySettings* second = result.displays[1]->settings();
    DisplaySettings* third = result.displays[2]->settings();
    EXPECT_EQ(first->instanceId(), "A");
    EXPECT_NE(second->instanceId(), "A");
    EXPECT_FALSE(second->instanceId().isEmpty());
    EXPECT_TRUE(first->value<bool>("flag"));
    EXPECT_TRUE(second->value<bool>("flag"));
    EXPECT_EQ(second->storedId(), "A");
    // An identifier without stored settings: a new one and the defaults.
    EXPECT_FALSE(third->value<bool>("flag"));
    EXPECT_NE(third->instanceId(), "unknown-id");
    EXPECT_TRUE(third->instanceId().startsWith(
        QString::number(reinterpret_cast<quintptr>(static_cast<DisplayPluginInterface*>(result.displays[2].get())))));
    EXPECT_EQ(QSet<QString>({ first->instanceId(), second->instanceId(), third->instanceId() }).size(), 3);
    adopt(shown, result);
}

TEST(DisplayLayoutState, NewIdentifiersAvoidStoredOnes)
{
    Catalogue catalogue;
    ShownLayout shown;
    auto first = shown.layout->restoreState(rootState(leafState({})), catalogue.context);
    ASSERT_EQ(first.displays.size(), 1U);
    const QString taken = QString::number(reinterpret_cast<quintptr>(first.displays[0].get()));
    // The next display may well be made at the same address.
    catalogue.context.displaySettings.insert(taken, {});
    adopt(shown, first);
    ShownLayout other;
    auto second = other.layout->restoreState(rootState(leafState({})), catalogue.context);
    ASSERT_EQ(second.displays.size(), 1U);
    EXPECT_FALSE(catalogue.context.displaySettings.contains(second.displays[0]->settings()->instanceId()));
    adopt(other, second);
}

} // namespace
