// The layout settings of a trace view: the defaults of a fresh instance
// with the compiled-in toolbars and display arrangement, round trips
// through saveState and the settings file, stored values that read as the
// defaults with one message, the setters' modified marks and where the
// window goes on the screens.

#include "settings/LayoutSettings.h"
#include "settings/DisplayLayoutStateCheck.h"
#include "settings/GeneralSettings.h"
#include "settings/SettingsFile.h"
#include "settings/SplitterState.h"

#include "support/MessageLog.h"

#include <QMainWindow>
#include <QSignalSpy>
#include <QSplitter>
#include <QToolBar>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>

namespace {

const QString timelineLeaf = QStringLiteral("DisplayLayoutTimelineLeaf");
const QString generalLeaf = QStringLiteral("DisplayLayoutGeneralLeaf");

QVariantList children(const QVariantHash& item)
{
    return item.value("children").toList();
}

QVariantHash child(const QVariantHash& item, int index)
{
    return children(item).value(index).toHash();
}

struct Leaf {
    QString leafClass;
    QString displayClass;
    QString identifier;
    uint permitted;
};

// Every leaf of the arrangement in splitter order, the timeline
// container's own leaves right after the container.
void collectLeaves(const QVariantHash& item, std::vector<Leaf>& leaves)
{
    if (item.value("isLeaf").toBool()) {
        leaves.push_back({ item.value("leafClassName").toString(), item.value("displayClassName").toString(),
            item.value("displayIdentifier").toString(), item.value("permittedOrientations").toUInt() });
        const QVariantHash container = item.value("timelineContainerState").toHash();
        if (!container.isEmpty())
            collectLeaves(container.value("layoutData").toHash(), leaves);
        return;
    }
    for (const QVariant& entry : children(item))
        collectLeaves(entry.toHash(), leaves);
}

// A layout with every field away from its default.
void changeEverything(LayoutSettings& layout)
{
    QVariantHash arrangement = layout.generalLayoutState();
    arrangement.insert("orientation", 1);
    layout.setGeneralLayoutState(arrangement);
    layout.setSingleDisplayStates({ QVariantHash { { "displayClassName", "CallTreeDisplay" } } });
    layout.setToolBarState(QByteArray::fromHex("000000ff00000000fd"));
    layout.setMaximized(false);
    layout.setPosition({ 40, -20 });
    layout.setSize({ 1024, 700 });
    layout.setLabelColumnWidth(180);
}

TEST(LayoutSettingsTest, FreshInstanceHasTheDefaults)
{
    const LayoutSettings layout;
    EXPECT_EQ(layout.title(), "Layout");
    EXPECT_EQ(layout.storageName(), "TraceView");
    EXPECT_EQ(layout.category(), 1);
    EXPECT_FALSE(layout.isModified());
    EXPECT_EQ(layout.generalSettings(), nullptr);

    const QVariantHash state = layout.saveState();
    EXPECT_EQ(state.size(), 7);
    EXPECT_EQ(state.value("isMaximized"), QVariant(true));
    EXPECT_EQ(state.value("position"), QVariant(QPoint(100, 100)));
    EXPECT_EQ(state.value("size"), QVariant(QSize(600, 400)));
    EXPECT_EQ(state.value("labelColumnWidth"), QVariant(-1));
    EXPECT_EQ(state.value("singleDisplayStates"), QVariant(QVariantList()));
    EXPECT_EQ(state.value("toolBarState").toByteArray().size(), 128);
    EXPECT_EQ(state.value("toolBarState").typeId(), QMetaType::QByteArray);
    EXPECT_EQ(state.value("generalLayoutState").typeId(), QMetaType::QVariantHash);
    EXPECT_FALSE(layout.generalLayoutState().isEmpty());
    EXPECT_EQ(layout.defaultState(), state);
}

TEST(LayoutSettingsTest, DefaultArrangementNamesTheDisplays)
{
    const QVariantHash root = LayoutSettings().generalLayoutState();
    EXPECT_EQ(DisplayLayoutStateCheck::problem(root), QString());

    std::vector<Leaf> leaves;
    collectLeaves(root, leaves);
    const std::vector<std::pair<QString, QString>> expected {
        { generalLeaf, "TimelineContainerDisplay" },
        { timelineLeaf, "TimeScaleDisplay" },
        { timelineLeaf, "TimelineDisplay" },
        { generalLeaf, "SummaryChartDisplay" },
        { generalLeaf, "ContextInformationDisplay" },
        { generalLeaf, "LegendDisplay" },
    };
    ASSERT_EQ(leaves.size(), expected.size());
    QSet<QString> identifiers;
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        SCOPED_TRACE(expected[i].second.toStdString());
        EXPECT_EQ(leaves[i].leafClass, expected[i].first);
        EXPECT_EQ(leaves[i].displayClass, expected[i].second);
        EXPECT_EQ(leaves[i].permitted, leaves[i].leafClass == timelineLeaf ? 2u : 3u);
        if (i == 0) {
            EXPECT_TRUE(leaves[i].identifier.isEmpty());
            continue;
        }
        EXPECT_TRUE(QRegularExpression("^[0-9]{12,13}$").match(leaves[i].identifier).hasMatch())
            << leaves[i].identifier.toStdString();
        identifiers.insert(leaves[i].identifier);
    }
    EXPECT_EQ(identifiers.size(), 5) << "the identifiers are unique";

    // The splitters: root, its splitter, the right column, the timeline
    // container's outer and inner splitters.
    const QVariantHash top = child(root, 0);
    const QVariantHash timelines = child(top, 0).value("timelineContainerState").toHash().value("layoutData").toHash();
    EXPECT_FALSE(child(top, 0).value("timelineContainerState").toHash().value("undocked").toBool());
    struct Node {
        const char* what;
        QVariantHash item;
        int orientation;
        uint permitted;
        QList<int> sizes;
        int splitterOrientation;
    };
    const std::vector<Node> nodes {
        { "root", root, 0, 3, { 784 }, Qt::Horizontal },
        { "top", top, 1, 3, { 901, 644 }, Qt::Horizontal },
        { "right column", child(top, 1), 2, 3, { 301, 301, 180 }, Qt::Vertical },
        { "container outer", timelines, 0, 2, { 29 }, Qt::Horizontal },
        { "container inner", child(timelines, 0), 2, 2, { 0, 757 }, Qt::Vertical },
    };
    for (const Node& node : nodes) {
        SCOPED_TRACE(node.what);
        EXPECT_FALSE(node.item.value("isLeaf").toBool());
        EXPECT_EQ(node.item.value("orientation"), QVariant(node.orientation));
        EXPECT_EQ(node.item.value("permittedOrientations"), QVariant(node.permitted));
        const auto splitter = SplitterState::fromByteArray(node.item.value("splitterState").toByteArray());
        ASSERT_TRUE(splitter);
        EXPECT_EQ(splitter->sizes, node.sizes);
        EXPECT_EQ(splitter->orientation, node.splitterOrientation);
        EXPECT_FALSE(splitter->childrenCollapsible);
        EXPECT_EQ(splitter->handleWidth, 6);
        EXPECT_TRUE(splitter->opaqueResize);
        EXPECT_EQ(children(node.item).size(), node.sizes.size());
    }
}

TEST(LayoutSettingsTest, DefaultToolBarStateRestoresIntoAMainWindow)
{
    QMainWindow window;
    QToolBar* charts = window.addToolBar("Charts");
    charts->setObjectName("Charts");
    QToolBar* zoom = new QToolBar("Zoom");
    zoom->setObjectName("Zoom Toolbar");
    window.addToolBar(Qt::LeftToolBarArea, zoom);
    window.addToolBarBreak(Qt::TopToolBarArea);
    ASSERT_EQ(window.toolBarArea(zoom), Qt::LeftToolBarArea);

    ASSERT_TRUE(window.restoreState(LayoutSettings().toolBarState(), 0));
    EXPECT_EQ(window.toolBarArea(charts), Qt::TopToolBarArea);
    EXPECT_EQ(window.toolBarArea(zoom), Qt::TopToolBarArea);
    EXPECT_FALSE(window.toolBarBreak(zoom)) << "both share one line";
    EXPECT_FALSE(window.restoreState(LayoutSettings().toolBarState(), 1)) << "the state has version 0";
}

TEST(LayoutSettingsTest, SaveStateRestoresIntoAFreshInstance)
{
    LayoutSettings changed;
    changeEverything(changed);
    const QVariantHash state = changed.saveState();
    EXPECT_NE(state, LayoutSettings().saveState());

    LayoutSettings restored;
    QSignalSpy changes(&restored, &BaseSettings::change);
    const testsupport::MessageLog log;
    restored.restoreState(state);
    EXPECT_EQ(restored.saveState(), state);
    EXPECT_FALSE(restored.isModified());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join("\n").toStdString();
}

TEST(LayoutSettingsTest, SettingsFileRoundTrip)
{
    for (const bool changedFirst : { false, true }) {
        LayoutSettings layout;
        if (changedFirst)
            changeEverything(layout);
        const QVariantHash values { { layout.storageName(), layout.saveState() } };
        const DecodeResult decoded = decodeSettingsFile(encodeSettingsFile(values));
        ASSERT_FALSE(decoded.failed) << decoded.message.toStdString();
        EXPECT_EQ(decoded.values, values);

        LayoutSettings restored;
        restored.restoreState(decoded.values.value(layout.storageName()).toHash());
        EXPECT_EQ(restored.saveState(), layout.saveState());
    }
}

TEST(LayoutSettingsTest, RestoreTakesOnlyTheKeysItHolds)
{
    LayoutSettings layout;
    changeEverything(layout);
    QVariantHash expected = layout.saveState();
    QSignalSpy changes(&layout, &BaseSettings::change);

    layout.restoreState({ { "size", QSize(300, 200) } });
    expected.insert("size", QSize(300, 200));
    EXPECT_EQ(layout.saveState(), expected);
    EXPECT_FALSE(layout.isModified());
    EXPECT_EQ(changes.count(), 1);

    layout.setMaximized(true);
    ASSERT_TRUE(layout.isModified());
    layout.restoreState({});
    expected.insert("isMaximized", true);
    EXPECT_EQ(layout.saveState(), expected);
    EXPECT_FALSE(layout.isModified());
    EXPECT_EQ(changes.count(), 3);
}

QVariantHash nested(int depth)
{
    QVariantHash item { { "isLeaf", true }, { "leafClassName", generalLeaf }, { "displayClassName", "LegendDisplay" } };
    for (int i = 0; i < depth; ++i)
        item = QVariantHash { { "isLeaf", false }, { "children", QVariantList { item } } };
    return item;
}

// The default arrangement with one change made by edit.
QVariantHash arrangement(const std::function<void(QVariantHash& top)>& edit)
{
    QVariantHash root = LayoutSettings().generalLayoutState();
    QVariantHash top = child(root, 0);
    edit(top);
    root.insert("children", QVariantList { top });
    return root;
}

TEST(LayoutSettingsTest, UnusableValuesReadAsTheDefaultWithOneMessage)
{
    const QByteArray toolBars = LayoutSettings().toolBarState();
    const QVariantHash containerInTrouble { { "isLeaf", true }, { "displayClassName", "TimelineContainerDisplay" },
        { "timelineContainerState", QVariantHash { { "layoutData", QString("splitters") } } } };
    struct Row {
        const char* what;
        const char* key;
        QVariant value;
    };
    const std::vector<Row> rows {
        { "maximized as text", "isMaximized", QString("false") },
        { "position as text", "position", QString("10,10") },
        { "position as a size", "position", QSize(10, 10) },
        { "position out of reach", "position", QPoint(INT_MAX, 0) },
        { "size as text", "size", QString("800x600") },
        { "size of nothing", "size", QSize(0, 400) },
        { "invalid size", "size", QSize() },
        { "size out of reach", "size", QSize(400, INT_MAX) },
        { "toolbars as text", "toolBarState", QString("toolbars") },
        { "toolbars truncated", "toolBarState", toolBars.left(5) },
        { "toolbars without their marker", "toolBarState", QByteArray(toolBars).replace(3, 1, "\x7f") },
        { "toolbars too large", "toolBarState", toolBars + QByteArray(LayoutSettings::maxToolBarStateSize, '\0') },
        { "arrangement as text", "generalLayoutState", QString("layout") },
        { "arrangement as a list", "generalLayoutState", QVariantList { 1 } },
        { "splitter state truncated", "generalLayoutState", arrangement([](QVariantHash& top) {
             top.insert("splitterState", top.value("splitterState").toByteArray().chopped(3));
         }) },
        { "splitter state as text", "generalLayoutState",
            arrangement([](QVariantHash& top) { top.insert("splitterState", QString("901,644")); }) },
        { "child not a hash", "generalLayoutState",
            arrangement([](QVariantHash& top) { top.insert("children", QVariantList { 5 }); }) },
        { "orientation 7", "generalLayoutState", arrangement([](QVariantHash& top) { top.insert("orientation", 7); }) },
        { "orientations as text", "generalLayoutState",
            arrangement([](QVariantHash& top) { top.insert("permittedOrientations", QString("3")); }) },
        { "unknown leaf class", "generalLayoutState", arrangement([](QVariantHash& top) {
             QVariantHash container = child(top, 0);
             container.insert("leafClassName", "QWidget");
             top.insert("children", QVariantList { container, child(top, 1) });
         }) },
        { "container layout not a hash", "generalLayoutState",
            arrangement([&](QVariantHash& top) { top.insert("children", QVariantList { containerInTrouble }); }) },
        { "nested too deep", "generalLayoutState", nested(DisplayLayoutStateCheck::maxDepth) },
        { "undocked displays as text", "singleDisplayStates", QString("none") },
        { "undocked display not a hash", "singleDisplayStates", QVariantList { QVariantHash(), 3 } },
        { "too many undocked displays", "singleDisplayStates",
            QVariantList(LayoutSettings::maxSingleDisplays + 1, QVariantHash()) },
        { "label width as text", "labelColumnWidth", QString("120") },
        { "label width as a double", "labelColumnWidth", 120.0 },
        { "label width below -1", "labelColumnWidth", -2 },
    };
    const QVariantHash defaults = LayoutSettings().saveState();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        LayoutSettings layout;
        changeEverything(layout);
        QVariantHash expected = layout.saveState();
        expected.insert(row.key, defaults.value(row.key));

        const testsupport::MessageLog log({ QtDebugMsg, QtInfoMsg, QtWarningMsg });
        layout.restoreState({ { row.key, row.value } });
        EXPECT_EQ(layout.saveState(), expected);
        ASSERT_EQ(log.lines().size(), 1) << log.lines().join("\n").toStdString();
        EXPECT_TRUE(log.lines().front().contains(row.key)) << log.lines().front().toStdString();
        EXPECT_FALSE(layout.isModified());
    }

    // One level less than the bound is an arrangement like any other.
    LayoutSettings layout;
    layout.restoreState({ { "generalLayoutState", nested(DisplayLayoutStateCheck::maxDepth - 1) } });
    EXPECT_EQ(layout.generalLayoutState(), nested(DisplayLayoutStateCheck::maxDepth - 1));
}

TEST(LayoutSettingsTest, PartialLoadedTimeRangeGoesToTheGeneralSettings)
{
    struct Row {
        const char* what;
        QVariantHash state;
        bool withGeneral;
        TimeRange expected; // the general settings' range afterwards
        int messages;
    };
    const std::vector<Row> rows {
        { "both keys", { { "partialLoadedTimeRangeBegin", 1.5 }, { "partialLoadedTimeRangeEnd", 4 } }, true, { 1.5, 4 },
            0 },
        { "begin only", { { "partialLoadedTimeRangeBegin", 1.5 } }, true, {}, 0 },
        { "end only", { { "partialLoadedTimeRangeEnd", 4.0 } }, true, {}, 0 },
        { "no general settings", { { "partialLoadedTimeRangeBegin", 1.5 }, { "partialLoadedTimeRangeEnd", 4.0 } },
            false, {}, 0 },
        { "not numbers", { { "partialLoadedTimeRangeBegin", QString("x") }, { "partialLoadedTimeRangeEnd", 4.0 } },
            true, {}, 1 },
        { "not finite", { { "partialLoadedTimeRangeBegin", 0.0 }, { "partialLoadedTimeRangeEnd", qInf() } }, true, {},
            1 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        GeneralSettings general;
        LayoutSettings layout;
        if (row.withGeneral)
            layout.setGeneralSettings(&general);
        const testsupport::MessageLog log({ QtInfoMsg, QtWarningMsg });
        layout.restoreState(row.state);
        EXPECT_EQ(general.partialLoadedTimeRange(), row.expected);
        EXPECT_EQ(general.isModified(), row.expected != TimeRange {});
        EXPECT_EQ(log.lines().size(), row.messages);
    }
}

TEST(LayoutSettingsTest, OnlyTheWindowSettersMarkTheCategoryModified)
{
    struct Row {
        const char* what;
        std::function<void(LayoutSettings&)> same;
        std::function<void(LayoutSettings&)> other;
        bool marks;
    };
    const std::vector<Row> rows {
        { "arrangement", [](auto& s) { s.setGeneralLayoutState(LayoutSettings().generalLayoutState()); },
            [](auto& s) {
                s.setGeneralLayoutState({ { "isLeaf", false } });
            },
            false },
        { "undocked displays", [](auto& s) { s.setSingleDisplayStates({}); },
            [](auto& s) { s.setSingleDisplayStates({ QVariantHash() }); }, false },
        { "toolbars", [](auto& s) { s.setToolBarState(LayoutSettings().toolBarState()); },
            [](auto& s) { s.setToolBarState("other"); }, true },
        { "maximized", [](auto& s) { s.setMaximized(true); }, [](auto& s) { s.setMaximized(false); }, true },
        { "position",
            [](auto& s) {
                s.setPosition({ 100, 100 });
            },
            [](auto& s) {
                s.setPosition({ 0, 100 });
            },
            true },
        { "size",
            [](auto& s) {
                s.setSize({ 600, 400 });
            },
            [](auto& s) {
                s.setSize({ 600, 401 });
            },
            true },
        { "label width", [](auto& s) { s.setLabelColumnWidth(-1); }, [](auto& s) { s.setLabelColumnWidth(0); }, true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        LayoutSettings layout;
        QSignalSpy changes(&layout, &BaseSettings::change);
        row.same(layout);
        EXPECT_FALSE(layout.isModified());
        EXPECT_EQ(changes.count(), 0);
        const QVariantHash before = layout.saveState();
        row.other(layout);
        EXPECT_NE(layout.saveState(), before);
        EXPECT_EQ(layout.isModified(), row.marks);
        EXPECT_EQ(changes.count(), row.marks ? 1 : 0);
    }
}

TEST(LayoutSettingsTest, WindowGeometryLiesInsideAScreen)
{
    const QList<QRect> screens { QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 720) };
    struct Row {
        const char* what;
        QPoint position;
        QSize size;
        QSize minimum;
        QRect expected;
    };
    const std::vector<Row> rows {
        { "the default", { 100, 100 }, { 600, 400 }, { 0, 0 }, QRect(100, 100, 600, 400) },
        { "grown to the minimum", { 100, 100 }, { 600, 400 }, { 800, 300 }, QRect(100, 100, 800, 400) },
        { "left of every screen", { -3000, 100 }, { 600, 400 }, { 0, 0 }, QRect(0, 100, 600, 400) },
        { "below the smaller screen", { 2000, 900 }, { 600, 400 }, { 0, 0 }, QRect(2000, 320, 600, 400) },
        { "larger than the screen", { 0, 0 }, { 2500, 1500 }, { 0, 0 }, QRect(0, 0, 1920, 1080) },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        LayoutSettings layout;
        layout.restoreState({ { "position", row.position }, { "size", row.size } });
        EXPECT_EQ(layout.windowGeometry(row.minimum, screens), row.expected);
    }
    // Without screens the stored geometry stands.
    EXPECT_EQ(LayoutSettings().windowGeometry({}, {}), QRect(100, 100, 600, 400));
}

} // namespace
