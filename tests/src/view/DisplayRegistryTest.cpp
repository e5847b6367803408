// The display registry of the trace-view base: display actions ordered and
// grouped by menu priority and enabled by the trace's events, opening chart,
// timeline and unique displays, the context view, the tool-bar toggles, the
// trace colour icons and the filter dialog.

#include "RegistryTestSupport.h"

#include "src/shared/trace/TraceTestSupport.h"

#include "settings/GeneralSettings.h"

#include <QImage>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

using registrytest::leafOf;
using registrytest::RegistryView;
using registrytest::TestContainer;
using registrytest::TestContextView;
using registrytest::testKind;
using registrytest::TestPrototypes;

constexpr int chart = DisplayPluginInterface::ChartLayout;
constexpr int timeline = DisplayPluginInterface::TimelineLayout;

class DisplayRegistryTest : public ::testing::Test {
protected:
    // A view on a trace with the given event counts; the prototypes must be
    // complete before.
    RegistryView& makeView(ContextData::EventCounts counts = {})
    {
        ContextData context = tracetest::cannedContext(1e-6, 0.0, 1000.0);
        context.eventCounts = counts;
        trace = world.open(std::move(context));
        view = std::make_unique<RegistryView>(prototypes.all(), &world.application, trace);
        return *view;
    }
    // Every prototype but the container and the zoom overview gets its
    // action, as the trace view does.
    void registerListed()
    {
        std::vector<DisplayPluginInterface*> listed;
        for (DisplayPluginInterface* prototype : prototypes.all()) {
            const QString name = displayClassName(prototype);
            if (name != QLatin1String("TimelineContainerDisplay") && prototype->layoutKind() != 2)
                listed.push_back(prototype);
        }
        view->registerDisplays(listed);
    }

    tracetest::TraceWorld world;
    TestPrototypes prototypes;
    std::shared_ptr<TraceDb> trace;
    std::unique_ptr<RegistryView> view;
};

// The Chart menu as text: visible entries by name, separators as "|".
QString menuText(const QWidget& owner)
{
    QStringList entries;
    for (const QAction* action : owner.actions()) {
        if (action->isSeparator())
            entries << QStringLiteral("|");
        else if (action->isVisible())
            entries << action->text();
    }
    return entries.join(QLatin1Char(' '));
}

TEST_F(DisplayRegistryTest, ActionsAreOrderedByPriorityAndGroupedWhereNeighboursDifferByMoreThanNine)
{
    struct Case {
        std::vector<std::pair<const char*, int>> priorities;
        const char* expected;
    };
    const std::vector<Case> cases {
        { { { "P300", 300 }, { "P100", 100 }, { "P200", 200 }, { "P101", 101 }, { "P500", 500 } },
            "P100 P101 | P200 | P300 | P500 |" },
        // Equal priorities keep the order of creation; 109 is still the
        // group of 100, 110 is not.
        { { { "B", 200 }, { "A", 100 }, { "C", 200 }, { "D", 109 } }, "A D | B C |" },
        { { { "A", 100 }, { "E", 110 } }, "A | E |" },
        // The unlisted kind is there but hidden and never separated.
        { { { "A", 100 }, { "Hidden", DisplayPluginInterface::unlistedDisplayNumber }, { "B", 900 } }, "A | B |" },
    };
    for (const Case& test : cases) {
        prototypes = TestPrototypes();
        std::vector<DisplayPluginInterface*> created;
        for (const auto& [name, priority] : test.priorities)
            created.push_back(prototypes.add(testKind(name, priority, chart)));
        RegistryView& v = makeView();
        v.registerDisplays(created);
        EXPECT_EQ(menuText(*v.chartMenu()), QLatin1String(test.expected)) << test.expected;
        // The tool bar has the same groups, without the closing separator.
        QString toolBar = QLatin1String(test.expected);
        toolBar.chop(2);
        EXPECT_EQ(menuText(*v.displaysToolBar()), toolBar) << test.expected;
        view.reset();
    }
}

TEST_F(DisplayRegistryTest, HiddenActionExistsButIsNotShown)
{
    DisplayPluginInterface* hidden
        = prototypes.add(testKind("Hidden", DisplayPluginInterface::unlistedDisplayNumber, chart));
    RegistryView& v = makeView();
    v.registerDisplays({ hidden });
    ASSERT_TRUE(v.actions.front());
    EXPECT_FALSE(v.actions.front()->isVisible());
    EXPECT_EQ(v.actions.front()->parent(), hidden->object());
    // A null prototype gives no action.
    EXPECT_FALSE(v.createDisplayAction(nullptr, nullptr));
}

TEST_F(DisplayRegistryTest, ActionsOfDisplaysWithoutTheirEventsAreDisabled)
{
    const std::vector<std::pair<const char*, int>> kinds { { "MessageSummaryTimelineDisplay", timeline },
        { "MessageSummaryDisplay", chart }, { "CommunicationMatrixDisplay", chart },
        { "IoSummaryTimelineDisplay", timeline }, { "IoSummaryDisplay", chart },
        { "CollectiveOperationSummaryDisplay", chart }, { "FunctionSummaryDisplay", chart } };
    std::vector<DisplayPluginInterface*> created;
    for (const auto& [name, layout] : kinds)
        created.push_back(prototypes.add(testKind(name, 300, layout)));

    struct Case {
        ContextData::EventCounts counts;
        std::vector<bool> enabled;
    };
    ContextData::EventCounts ioOnly;
    ioOnly.fileIoEvents = 4;
    ContextData::EventCounts messagesAndCollectives;
    messagesAndCollectives.messageEvents = 2;
    messagesAndCollectives.collectiveEvents = 1;
    const std::vector<Case> cases {
        { {}, { false, false, false, false, false, false, true } },
        { ioOnly, { false, false, false, true, true, false, true } },
        { messagesAndCollectives, { true, true, true, false, false, true, true } },
    };
    for (const Case& test : cases) {
        RegistryView& v = makeView(test.counts);
        v.registerDisplays(created);
        for (std::size_t index = 0; index < kinds.size(); ++index) {
            const QAction* action = v.actionOf(QLatin1String(kinds[index].first));
            ASSERT_TRUE(action);
            EXPECT_EQ(action->isEnabled(), test.enabled[index]) << kinds[index].first;
            EXPECT_EQ(action->toolTip(),
                test.enabled[index] ? action->text() : QStringLiteral("Trace contains no events for this display."))
                << kinds[index].first;
        }
        view.reset();
    }
}

TEST_F(DisplayRegistryTest, UniqueDisplayOpensOnceAndItsActionFollowsIt)
{
    prototypes.addStandardKinds();
    RegistryView& v = makeView();
    registerListed();
    QAction* legendAction = v.actionOf(QStringLiteral("LegendDisplay"));
    ASSERT_TRUE(legendAction && legendAction->isCheckable());

    DisplayPluginInterface* legend = v.trigger(QStringLiteral("LegendDisplay"));
    ASSERT_TRUE(legend);
    EXPECT_TRUE(legendAction->isChecked());
    EXPECT_EQ(legendAction->toolTip(), QStringLiteral("Hide LegendDisplay"));
    EXPECT_EQ(v.uniqueDisplayActions().value(legend->object()), legendAction);
    EXPECT_TRUE(leafOf(v, legend));

    // Triggered again, the checked action hides the one instance.
    QPointer<QObject> first = legend->object();
    legendAction->trigger();
    EXPECT_FALSE(first);
    EXPECT_FALSE(legendAction->isChecked());
    EXPECT_EQ(legendAction->toolTip(), QStringLiteral("Show LegendDisplay"));
    EXPECT_FALSE(v.uniqueDisplayActions().values().contains(legendAction));

    // Shown again: a new single instance.
    DisplayPluginInterface* second = v.trigger(QStringLiteral("LegendDisplay"));
    ASSERT_TRUE(second);
    int legends = 0;
    for (DisplayPluginInterface* display : v.displays())
        legends += displayClassName(display) == QLatin1String("LegendDisplay") ? 1 : 0;
    EXPECT_EQ(legends, 1);
    EXPECT_TRUE(legendAction->isChecked());

    // Asked to show it while it is shown gives the same instance.
    EXPECT_EQ(v.openDisplayAction(prototypes.named(QStringLiteral("LegendDisplay")), true, legendAction, trace.get()),
        second);
    EXPECT_EQ(v.displayLayout()->displays().count(second), 1);

    // Its leaf's close button detaches it: the action is unchecked.
    leafOf(v, second)->close();
    EXPECT_FALSE(legendAction->isChecked());
}

TEST_F(DisplayRegistryTest, ChartDisplaysOpenAnewEachTimeInTheLayout)
{
    prototypes.addStandardKinds();
    RegistryView& v = makeView();
    registerListed();
    DisplayPluginInterface* first = v.trigger(QStringLiteral("FunctionSummaryDisplay"));
    DisplayPluginInterface* second = v.trigger(QStringLiteral("FunctionSummaryDisplay"));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(v.displayLayout()->displays().size(), 2);
    for (DisplayPluginInterface* display : { first, second }) {
        EXPECT_EQ(display->traceDb(), trace.get());
        EXPECT_FALSE(display->isUndocked());
        EXPECT_FALSE(display->settings()->instanceId().isEmpty());
    }
    EXPECT_FALSE(v.timelineContainer());
}

TEST_F(DisplayRegistryTest, FirstTimelineBringsTheContainerWithOneTimeAxis)
{
    prototypes.addStandardKinds();
    RegistryView& v = makeView();
    registerListed();
    v.trigger(QStringLiteral("FunctionSummaryDisplay"));
    DisplayPluginInterface* master = v.trigger(QStringLiteral("MasterTimelineDisplay"));
    ASSERT_TRUE(master);
    auto* container = dynamic_cast<TestContainer*>(v.timelineContainer());
    ASSERT_TRUE(container);
    EXPECT_EQ(container->layoutSettings, &trace->impl()->effectiveSettings().layout());
    EXPECT_EQ(container->traceDb(), trace.get());
    EXPECT_TRUE(v.displayLayout()->displays().contains(container));

    auto timeAxes = [&] {
        int count = 0;
        for (DisplayPluginInterface* display : container->containerLayout().displays())
            count += displayClassName(display) == QLatin1String("TimeScaleDisplay") ? 1 : 0;
        return count;
    };
    EXPECT_EQ(timeAxes(), 1);
    EXPECT_TRUE(container->containerLayout().displays().contains(master));
    ASSERT_TRUE(v.timeScaleDisplay());
    EXPECT_TRUE(container->containerLayout().displays().contains(v.timeScaleDisplay()));

    v.trigger(QStringLiteral("ProcessTimelineDisplay"));
    EXPECT_EQ(timeAxes(), 1);
    EXPECT_EQ(container->containerLayout().displays().size(), 3);
    EXPECT_GE(container->attachedCount, 3);
}

TEST_F(DisplayRegistryTest, WithoutAContainerKindTimelinesFindNoPlace)
{
    prototypes.add(testKind("MasterTimelineDisplay", 100, timeline));
    RegistryView& v = makeView();
    v.registerDisplays(prototypes.all());
    EXPECT_FALSE(v.trigger(QStringLiteral("MasterTimelineDisplay")));
    EXPECT_TRUE(v.displays().isEmpty());
    EXPECT_FALSE(v.timelineContainer());
}

TEST_F(DisplayRegistryTest, AddDisplayPlacesByLayoutKind)
{
    prototypes.addStandardKinds();
    RegistryView& v = makeView();
    std::unique_ptr<DisplayPluginInterface> zoom = prototypes.named(QStringLiteral("ZoomDisplay"))->createDisplay();
    v.addDisplay(zoom.get(), trace.get());
    // Given the trace and status bar, but not placed.
    EXPECT_EQ(zoom->traceDb(), trace.get());
    EXPECT_FALSE(v.displays().contains(zoom.get()));
    EXPECT_TRUE(v.displayLayout()->displays().isEmpty());
    // Held in a tool bar it counts among the view's displays; the view
    // leaves it to its owner.
    v.toolBarDisplays().append(zoom.get());
    EXPECT_TRUE(v.displays().contains(zoom.get()));
    v.toolBarDisplays().removeAll(zoom.get());

    // Null displays and traces change nothing.
    v.addDisplay(nullptr, trace.get());
    v.openDisplay(nullptr, trace.get(), {});
    std::unique_ptr<DisplayPluginInterface> chartDisplay
        = prototypes.named(QStringLiteral("CallTreeDisplay"))->createDisplay();
    v.openDisplay(chartDisplay.get(), nullptr, {});
    EXPECT_TRUE(v.displays().isEmpty());

    // openDisplay places an existing display and the view takes it over.
    v.openDisplay(chartDisplay.get(), trace.get(), {});
    EXPECT_TRUE(v.displayLayout()->displays().contains(chartDisplay.release()));
}

TEST_F(DisplayRegistryTest, ContextViewIsOneObjectShownAndHiddenByItsAction)
{
    prototypes.addStandardKinds();
    RegistryView& v = makeView();
    auto* contextView = dynamic_cast<TestContextView*>(v.contextView());
    ASSERT_TRUE(contextView);
    registerListed();
    QAction* action = v.actionOf(QStringLiteral("ContextInformationDisplay"));
    ASSERT_TRUE(action && action->isCheckable());
    EXPECT_EQ(v.uniqueDisplayActions().value(contextView), action);

    // Opened displays are connected to the context view.
    DisplayPluginInterface* summary = v.trigger(QStringLiteral("FunctionSummaryDisplay"));
    EXPECT_NE(
        std::find(contextView->connected.begin(), contextView->connected.end(), summary), contextView->connected.end());

    EXPECT_EQ(v.trigger(QStringLiteral("ContextInformationDisplay")), contextView);
    EXPECT_TRUE(action->isChecked());
    QPointer<QObject> guard = contextView;

    // The close button of its leaf lets it go but keeps the object.
    // A show request while it is shown adds no second leaf.
    EXPECT_EQ(
        v.openDisplayAction(prototypes.named(QStringLiteral("ContextInformationDisplay")), true, action, trace.get()),
        contextView);
    EXPECT_EQ(v.displayLayout()->displays().count(contextView), 1);

    leafOf(v, contextView)->close();
    EXPECT_TRUE(guard);
    EXPECT_FALSE(action->isChecked());
    EXPECT_FALSE(v.displays().contains(contextView));
    EXPECT_EQ(v.trigger(QStringLiteral("ContextInformationDisplay")), contextView);

    // Hidden by its action: detached, still alive.
    action->trigger();
    EXPECT_TRUE(guard);
    EXPECT_FALSE(action->isChecked());
    EXPECT_FALSE(leafOf(v, contextView));
}

TEST_F(DisplayRegistryTest, ShowContextViewFollowsForceSettingAndPresence)
{
    prototypes.addStandardKinds();
    RegistryView& v = makeView();
    registerListed();
    auto* contextView = dynamic_cast<TestContextView*>(v.contextView());
    ASSERT_TRUE(contextView && contextView->showRequest);
    GeneralSettings& general = trace->impl()->effectiveSettings().general();
    general.setAutomaticallyOpenContextInformationDisplay(false);
    ASSERT_FALSE(general.automaticallyOpenContextInformationDisplay());

    // Not forced, not automatic, not open: nothing opens.
    EXPECT_FALSE(contextView->showRequest());
    EXPECT_FALSE(leafOf(v, contextView));

    v.showTraceInformation();
    EXPECT_TRUE(leafOf(v, contextView));
    EXPECT_EQ(contextView->traceInfoShown, 1);
    EXPECT_TRUE(v.actionOf(QStringLiteral("ContextInformationDisplay"))->isChecked());
    // Open already: asking shows it without a second leaf.
    EXPECT_TRUE(contextView->showRequest());
    EXPECT_EQ(v.displayLayout()->displays().count(contextView), 1);
}

TEST_F(DisplayRegistryTest, ToolBarToggleAndVisibilityFollowEachOtherOnce)
{
    RegistryView& v = makeView();
    v.show();
    QToolBar* toolBar = v.displaysToolBar();
    v.addToolBarToggle(toolBar, QIcon());
    ASSERT_EQ(v.toolbarsMenu()->actions().size(), 1);
    QAction* toggle = v.toolbarsMenu()->actions().front();
    EXPECT_EQ(toggle->text(), QStringLiteral("Charts"));
    EXPECT_TRUE(toggle->isChecked());

    int toggled = 0;
    QObject::connect(toggle, &QAction::toggled, toggle, [&toggled] { ++toggled; });
    toolBar->hide();
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(toggled, 0);

    toggle->trigger();
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(toolBar->isVisible());
    toggle->trigger();
    EXPECT_FALSE(toolBar->isVisible());
}

TEST_F(DisplayRegistryTest, TraceActionIconIsTheTracesColourSquare)
{
    RegistryView& v = makeView();
    QAction action(QStringLiteral("Trace"));
    v.setTraceActionIcon(trace.get(), &action);
    v.setTraceActionIcon(trace.get(), &action);
    ASSERT_FALSE(action.icon().isNull());
    const int side = QFontMetrics(QFont()).height();
    const QImage image = action.icon().pixmap(side, side).toImage();
    const QColor fill = trace->impl()->backgroundBrush().color();
    EXPECT_EQ(image.pixelColor(side / 2, side / 2), fill);
    // Outside the drawn square the pixmap is clear.
    EXPECT_EQ(image.pixelColor(side - 1, side - 1).alpha(), 0);
    // Gone objects are ignored.
    v.setTraceActionIcon(nullptr, &action);
}

TEST_F(DisplayRegistryTest, FilterDialogOpensOnceAndIsRaisedAfterwards)
{
    RegistryView& v = makeView();
    std::vector<int> tabs;
    v.setFilterContentFactory([&tabs](const QPointer<TraceDb>&, int tab) {
        tabs.push_back(tab);
        return new QLabel(QStringLiteral("filters"));
    });
    v.openFilterDialog(&v, trace.get(), 2);
    QPointer<QWidget> first = v.filterDialog();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->testAttribute(Qt::WA_DeleteOnClose));
    v.openFilterDialog(&v, trace.get(), 4);
    EXPECT_EQ(v.filterDialog(), first);
    EXPECT_EQ(tabs, std::vector<int> { 2 });

    first->close();
    ASSERT_TRUE(registrytest::waitFor([&] { return first.isNull(); }));
    v.openFilterDialog(&v, trace.get(), 4);
    EXPECT_TRUE(v.filterDialog());
    EXPECT_EQ(tabs, (std::vector<int> { 2, 4 }));
}

} // namespace
