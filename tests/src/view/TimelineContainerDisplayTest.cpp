// The timeline container: the view's timelines stacked in it over one time
// scroll bar under one overlay, the header controls of its leaves, the
// scroll bar following the trace, the arrow keys, and its saved state,
// round trip and hostile.

#include "RegistryTestSupport.h"
#include "TraceViewFixture.h"

#include "src/shared/trace/TraceTestSupport.h"

#include "display/shared/TimeScaleTickSource.h"
#include "display/shared/TimelineOverlayWidget.h"
#include "display/shared/TimelineScrollBar.h"
#include "settings/LayoutSettings.h"
#include "shared/trace/TraceDbImpl.h"
#include "support/TestData.h"
#include "view/DisplayLayoutRestoreContext.h"
#include "view/DisplayLayoutTimelineLeaf.h"
#include "view/TimelineContainerDisplay.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using registrytest::RegistryView;
using registrytest::testKind;
using registrytest::TestPrototypes;

constexpr int timeline = DisplayPluginInterface::TimelineLayout;

// A timeline that counts its activations.
class ActivatedDisplay : public registrytest::SelfMadeDisplay<ActivatedDisplay> {
public:
    using SelfMadeDisplay::SelfMadeDisplay;
    void activate() override { ++activations; }
    int activations = 0;
};

// A time axis whose main widget offers fixed ticks.
class TickWidget : public registrytest::KindWidget, public TimeScaleTickSource {
public:
    using KindWidget::KindWidget;
    TimeScaleTicks timeScaleTicks() const override { return { { 10, 0.0, true, "0" }, { 90, 8.0, true, "8" } }; }
};

class TickAxis : public CataloguedDisplay {
public:
    TickAxis(const DisplayKind& kind, bool withWidget)
        : CataloguedDisplay(kind,
            std::make_shared<const DisplayFactory>(DisplayFactory {
                [] { return std::make_unique<registrytest::KindSettings>(QStringLiteral("TimeScaleDisplay")); },
                [](DisplaySettings& settings) -> DisplayWidget* { return new TickWidget(settings); } }),
            withWidget)
    {
    }
    std::unique_ptr<DisplayPluginInterface> createDisplay() const override
    {
        return std::make_unique<TickAxis>(kind(), true);
    }
};

// The test kinds of timelines and charts and the real container.
class ContainerPrototypes {
public:
    ContainerPrototypes()
    {
        m_kinds.add(testKind("FunctionSummaryDisplay", 300, DisplayPluginInterface::ChartLayout));
        m_kinds.add<ActivatedDisplay>(testKind("MasterTimelineDisplay", 100, timeline));
        m_kinds.add(testKind("ProcessTimelineDisplay", 101, timeline));
        m_kinds.add(testKind("CounterTimelineDisplay", 102, timeline));
        m_kinds.add<TickAxis>(
            testKind("TimeScaleDisplay", DisplayPluginInterface::unlistedDisplayNumber, timeline, false, 0));
    }
    std::vector<DisplayPluginInterface*> all()
    {
        std::vector<DisplayPluginInterface*> all = m_kinds.all();
        all.push_back(&container);
        return all;
    }
    const std::vector<DisplayPluginInterface*>& listed() const { return m_kinds.all(); }

    TimelineContainerDisplay container;

private:
    TestPrototypes m_kinds;
};

QStringList classesOf(const QList<DisplayPluginInterface*>& displays)
{
    QStringList classes;
    for (DisplayPluginInterface* display : displays)
        classes << displayClassName(display);
    return classes;
}

// Whether a leaf offers its header controls: its lower grip shows and it
// can be dragged.
bool controlsOn(DisplayLayoutBaseLeaf* leaf)
{
    auto* timelineLeaf = qobject_cast<DisplayLayoutTimelineLeaf*>(leaf);
    return timelineLeaf && !timelineLeaf->lowerGrip()->isHidden() && leaf->isDragEnabled();
}

class TimelineContainerDisplayTest : public ::testing::Test {
protected:
    RegistryView& makeView()
    {
        trace = world.open(tracetest::cannedContext(1e-6, 0.0, 1000.0));
        view = std::make_unique<RegistryView>(prototypes.all(), &world.application, trace);
        view->registerDisplays(prototypes.listed());
        return *view;
    }
    TimelineContainerDisplay* container() const
    {
        return qobject_cast<TimelineContainerDisplay*>(view->timelineContainer()->object());
    }

    tracetest::TraceWorld world;
    ContainerPrototypes prototypes;
    std::shared_ptr<TraceDb> trace;
    std::unique_ptr<RegistryView> view;
};

TEST_F(TimelineContainerDisplayTest, EmptyContainerIsAPlainAreaThatForwardsNothing)
{
    TimelineContainerDisplay& empty = prototypes.container;
    empty.attached();
    empty.detached();
    empty.activate();
    QObject statusBar;
    empty.setStatusBar(&statusBar);
    empty.displayAttached();
    empty.displayDetached();
    EXPECT_TRUE(empty.containerLayout().displays().isEmpty());

    EXPECT_EQ(empty.name(), QStringLiteral("Timeline"));
    EXPECT_FALSE(empty.isRegularDisplay());
    EXPECT_FALSE(empty.isUnique());
    EXPECT_EQ(empty.layoutKind(), DisplayPluginInterface::ChartLayout);
    EXPECT_EQ(empty.displayNumber(), DisplayPluginInterface::unlistedDisplayNumber);
    EXPECT_EQ(empty.relativeSize(), std::make_pair(0.7F, 0.7F));
    EXPECT_EQ(empty.displayWidget(), nullptr);
    EXPECT_EQ(empty.object(), &empty);
    EXPECT_FALSE(empty.acceptsDrop(0, QVariant()));
    EXPECT_FALSE(empty.icon().isNull());
    EXPECT_EQ(displayClassName(&empty), QStringLiteral("TimelineContainerDisplay"));
    EXPECT_EQ(timelineContainerOf(&empty), &empty);

    // The tree above the scroll bar, the overlay over both.
    auto* box = qobject_cast<QVBoxLayout*>(empty.widget()->layout());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->spacing(), 0);
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemAt(0)->widget(), empty.containerLayout().widget());
    EXPECT_EQ(box->itemAt(1)->widget(), empty.scrollBar());
    ASSERT_NE(empty.overlay(), nullptr);
    EXPECT_EQ(empty.overlay()->parentWidget(), empty.widget());
    EXPECT_EQ(empty.containerLayout().permittedOrientations(), unsigned(Qt::Vertical));
}

TEST_F(TimelineContainerDisplayTest, TimelinesStackUnderOneScrollBarAndOneOverlay)
{
    RegistryView& v = makeView();
    DisplayPluginInterface* master = v.trigger(QStringLiteral("MasterTimelineDisplay"));
    DisplayPluginInterface* process = v.trigger(QStringLiteral("ProcessTimelineDisplay"));
    ASSERT_TRUE(master && process);
    TimelineContainerDisplay* area = container();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->traceDb(), trace.get());
    const QList<DisplayPluginInterface*> held = area->containerLayout().displays();
    EXPECT_TRUE(held.contains(master));
    EXPECT_TRUE(held.contains(process));
    // One above the other: every split of the tree is vertical.
    EXPECT_FALSE(registrytest::shapeOf(area->containerLayout().root()).contains(QStringLiteral("1(")));
    EXPECT_EQ(v.findChildren<TimelineScrollBar*>().size(), 1);
    EXPECT_EQ(v.findChildren<TimelineOverlayWidget*>().size(), 1);
    EXPECT_EQ(area->scrollBar()->traceRange(), (TimeRange { 0, 1000 }));
    // The overlay lies above everything else in the area.
    EXPECT_EQ(area->widget()->children().last(), area->overlay());
    // Its ruler and grid follow the time axis held in the container.
    EXPECT_EQ(area->overlay()->timeScaleTicks().size(), 2U);

    // The overlay covers the whole area once it draws.
    v.show();
    emit trace->drawTimelineZoom(100, 200, false);
    EXPECT_EQ(area->overlay()->size(), area->widget()->size());
}

TEST_F(TimelineContainerDisplayTest, LeavesOfferControlsOnlyWithSomethingToRearrange)
{
    RegistryView& v = makeView();
    v.trigger(QStringLiteral("MasterTimelineDisplay"));
    TimelineContainerDisplay* area = container();
    ASSERT_NE(area, nullptr);
    const auto controls = [&] {
        std::vector<bool> on;
        for (DisplayLayoutBaseLeaf* leaf : area->containerLayout().leaves())
            on.push_back(controlsOn(leaf));
        return on;
    };
    // The timeline and its time axis: two displays, both with controls.
    ASSERT_EQ(area->containerLayout().displays().size(), 2);
    EXPECT_EQ(controls(), (std::vector<bool> { true, true }));
    v.trigger(QStringLiteral("ProcessTimelineDisplay"));
    EXPECT_EQ(controls(), (std::vector<bool> { true, true, true }));

    // Detaching one of three changes nothing; one of two leaves the last
    // one without controls.
    area->containerLayout().leaves().front()->close();
    ASSERT_EQ(area->containerLayout().displays().size(), 2);
    EXPECT_EQ(controls(), (std::vector<bool> { true, true }));
    area->containerLayout().leaves().front()->close();
    ASSERT_EQ(area->containerLayout().displays().size(), 1);
    EXPECT_EQ(controls(), (std::vector<bool> { false }));
}

TEST_F(TimelineContainerDisplayTest, ActivateReachesASingleDisplayOnly)
{
    RegistryView& v = makeView();
    auto* master = dynamic_cast<ActivatedDisplay*>(v.trigger(QStringLiteral("MasterTimelineDisplay")));
    ASSERT_NE(master, nullptr);
    TimelineContainerDisplay* area = container();
    ASSERT_NE(area, nullptr);
    // The timeline and its time axis: neither is activated.
    area->activate();
    EXPECT_EQ(master->activations, 0);
    for (DisplayLayoutBaseLeaf* leaf : area->containerLayout().leaves()) {
        if (leaf->display() != master)
            leaf->close();
    }
    ASSERT_EQ(area->containerLayout().displays(), QList<DisplayPluginInterface*> { master });
    area->activate();
    EXPECT_EQ(master->activations, 1);
}

TEST_F(TimelineContainerDisplayTest, ZoomChangesBringTheScrollBarInLine)
{
    RegistryView& v = makeView();
    v.trigger(QStringLiteral("MasterTimelineDisplay"));
    TimelineContainerDisplay* area = container();
    ASSERT_NE(area, nullptr);
    struct Case {
        int kind;
        bool follows;
    };
    const Case cases[] = { { 0, true }, { 1, true }, { 4, false }, { 7, false } };
    double begin = 100;
    for (const Case& c : cases) {
        trace->impl()->setZoom(begin, begin + 50);
        area->scrollBar()->setZoom({ 0, 1000 });
        area->scrollBar()->updateRange();
        area->notifyChange(c.kind, QVariant());
        EXPECT_EQ(area->scrollBar()->zoom() == (TimeRange { begin, begin + 50 }), c.follows) << c.kind;
        begin += 100;
    }
}

TEST_F(TimelineContainerDisplayTest, ArrowKeysStepTheScrollBarAndAreConsumed)
{
    RegistryView& v = makeView();
    v.trigger(QStringLiteral("MasterTimelineDisplay"));
    TimelineContainerDisplay* area = container();
    ASSERT_NE(area, nullptr);
    trace->impl()->setZoom(200, 300);
    area->notifyChange(0, QVariant());
    struct Case {
        int key;
        bool consumed;
        TimeRange zoom;
    };
    const Case cases[] = {
        { Qt::Key_Right, true, { 210, 310 } },
        { Qt::Key_Left, true, { 200, 300 } },
        { Qt::Key_Up, false, { 200, 300 } },
    };
    for (const Case& c : cases) {
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
        EXPECT_EQ(area->eventFilter(area->widget(), &press), c.consumed) << c.key;
        EXPECT_EQ(trace->impl()->zoom(), c.zoom) << c.key;
    }
}

TEST_F(TimelineContainerDisplayTest, SavedStateRoundTripsAndStaysVertical)
{
    RegistryView& v = makeView();
    v.trigger(QStringLiteral("MasterTimelineDisplay"));
    v.trigger(QStringLiteral("ProcessTimelineDisplay"));
    TimelineContainerDisplay* area = container();
    ASSERT_NE(area, nullptr);
    area->setUndocked(true);
    QVariantHash state = area->saveContainerState();
    EXPECT_EQ(state.value(QStringLiteral("undocked")), QVariant(true));
    const QStringList classes = classesOf(area->containerLayout().displays());

    // Stored as if someone had split it sideways.
    QVariantHash layout = state.value(QStringLiteral("layoutData")).toHash();
    QVariantList children = layout.value(QStringLiteral("children")).toList();
    ASSERT_FALSE(children.isEmpty());
    QVariantHash top = children.front().toHash();
    top.insert(QStringLiteral("orientation"), int(Qt::Horizontal));
    children.front() = top;
    layout.insert(QStringLiteral("children"), children);
    state.insert(QStringLiteral("layoutData"), layout);

    std::unique_ptr<DisplayPluginInterface> made = prototypes.container.createDisplay();
    auto* restored = dynamic_cast<TimelineContainerDisplay*>(made.get());
    ASSERT_NE(restored, nullptr);
    EXPECT_TRUE(restored->containerLayout().displays().isEmpty());
    restored->restoreContainerState(
        state, layoutRestoreTables(v.displayPluginTable(), &trace->impl()->effectiveSettings()));
    EXPECT_TRUE(restored->isUndocked());
    const QList<DisplayPluginInterface*> displays = restored->containerLayout().displays();
    EXPECT_EQ(classesOf(displays), classes);
    EXPECT_FALSE(registrytest::shapeOf(restored->containerLayout().root()).contains(QStringLiteral("1(")))
        << registrytest::shapeOf(restored->containerLayout().root()).toStdString();
    EXPECT_EQ(restored->saveContainerState().value(QStringLiteral("undocked")), QVariant(true));
    EXPECT_EQ(restored->widget()->children().last(), restored->overlay());
    // Its leaves offer controls while two remain; closing one of them
    // leaves the last one without.
    ASSERT_EQ(displays.size(), 3);
    // As the view does once it adopted the restored displays.
    restored->containerLayout().setMovable(false);
    restored->containerLayout().setMovable(true);
    restored->displayAttached();
    EXPECT_TRUE(controlsOn(restored->containerLayout().leaves().back()));
    restored->containerLayout().leaves().front()->close();
    restored->containerLayout().leaves().front()->close();
    ASSERT_EQ(restored->containerLayout().leaves().size(), 1);
    EXPECT_FALSE(controlsOn(restored->containerLayout().leaves().front()));

    // The displays outlive their leaves: whoever adopts them deletes them.
    made.reset();
    qDeleteAll(displays);
}

TEST_F(TimelineContainerDisplayTest, HostileStateIsRefusedWithoutBuildingIt)
{
    RegistryView& v = makeView();
    const DisplayLayoutRestoreContext tables
        = layoutRestoreTables(v.displayPluginTable(), &trace->impl()->effectiveSettings());
    const QVariantHash leaf { { "isLeaf", true }, { "displayClassName", "MasterTimelineDisplay" },
        { "leafClassName", "DisplayLayoutTimelineLeaf" }, { "orientation", 2 }, { "permittedOrientations", 2 } };

    // Far more displays than a layout may open.
    QVariantList many;
    for (int i = 0; i < 5000; ++i)
        many.append(leaf);
    const QVariantHash wide { { "isLeaf", false }, { "orientation", 2 }, { "permittedOrientations", 2 },
        { "children",
            QVariantList { QVariantHash {
                { "isLeaf", false }, { "orientation", 2 }, { "permittedOrientations", 2 }, { "children", many } } } } };
    // Nested far deeper than a layout may be.
    QVariantHash deep = leaf;
    for (int i = 0; i < 500; ++i)
        deep = QVariantHash { { "isLeaf", false }, { "orientation", 2 }, { "children", QVariantList { deep } } };
    // A container inside the container.
    const QVariantHash nested { { "isLeaf", false }, { "orientation", 2 },
        { "children",
            QVariantList { QVariantHash { { "isLeaf", true }, { "displayClassName", "TimelineContainerDisplay" },
                { "timelineContainerState", QVariantHash { { "layoutData", QVariantHash {} } } } } } } };

    const QVariant states[] = { wide, deep, nested, QStringLiteral("not a layout"), QVariant(42) };
    for (const QVariant& layoutData : states) {
        TimelineContainerDisplay area(&trace->impl()->effectiveSettings().layout());
        area.restoreContainerState({ { "undocked", true }, { "layoutData", layoutData } }, tables);
        EXPECT_TRUE(area.containerLayout().displays().isEmpty());
        EXPECT_TRUE(area.isUndocked());
        // The area stays usable.
        EXPECT_EQ(area.widget()->layout()->count(), 2);
    }
}

// The container in a trace view on the real internal server.
class TimelineContainerViewTest : public viewtest::TraceViewFixture {
protected:
    ContainerPrototypes m_prototypes;
};

QAction* chartAction(const TraceView& view, const QString& text)
{
    return viewtest::menuEntry(view, QStringLiteral("&Chart"), text);
}

TEST_F(TimelineContainerViewTest, TwoTimelinesShareTheContainersScrollBarAndOverlay)
{
    const std::filesystem::path path = testsupport::realTrace("real/ping-pong-otf2/traces.otf2");
    if (path.empty())
        GTEST_SKIP() << "ping-pong archive missing";
    TraceView* view = openView(path, false, m_prototypes.all());
    ASSERT_TRUE(spin([&] { return loaded() || failed(); }));
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(spin([&] { return chartAction(*view, QStringLiteral("ProcessTimelineDisplay")) != nullptr; }));
    chartAction(*view, QStringLiteral("MasterTimelineDisplay"))->trigger();
    chartAction(*view, QStringLiteral("ProcessTimelineDisplay"))->trigger();

    auto* area = qobject_cast<TimelineContainerDisplay*>(
        view->timelineContainer() ? view->timelineContainer()->object() : nullptr);
    ASSERT_NE(area, nullptr);
    const QStringList held = classesOf(area->containerLayout().displays());
    EXPECT_TRUE(held.contains(QStringLiteral("MasterTimelineDisplay"))) << held.join(' ').toStdString();
    EXPECT_TRUE(held.contains(QStringLiteral("ProcessTimelineDisplay"))) << held.join(' ').toStdString();
    EXPECT_EQ(view->findChildren<TimelineScrollBar*>().size(), 1);
    EXPECT_EQ(view->findChildren<TimelineOverlayWidget*>().size(), 1);
    EXPECT_TRUE(view->isAncestorOf(area->widget()));

    // The scroll bar shows the real trace's range and zoom.
    const std::shared_ptr<TraceDb> trace = view->traceDb();
    const TimeRange range { trace->context().startTime, trace->context().stopTime };
    EXPECT_EQ(area->scrollBar()->traceRange(), range);
    EXPECT_EQ(area->scrollBar()->zoom(), trace->impl()->zoom());
}

} // namespace
