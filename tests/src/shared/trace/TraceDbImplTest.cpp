// The trace implementation on a canned context: the zoom rule, what a new
// context sets (label width estimate, zoom, template-free function names,
// process filters) and the copy of a trace.

#include "TraceTestSupport.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QSignalSpy>

#include <vector>

namespace {

using namespace tracetest;

class TraceDbImplTest : public ::testing::Test {
protected:
    TraceWorld world;
};

TEST_F(TraceDbImplTest, ZoomKeepsItsSpanInsideTheTrace)
{
    auto trace = world.open(cannedContext(1e-9, 0, 100));
    TraceDbImpl* impl = trace->impl();
    EXPECT_EQ(impl->zoom(), (TimeRange { 0, 100 }));
    struct Case {
        double start, end;
        TimeRange expected;
    };
    const std::vector<Case> cases = {
        { -5, 20, { 0, 25 } },
        { 90, 120, { 70, 100 } },
        { 10, 20, { 10, 20 } },
        { -50, 500, { 0, 100 } },
        { 30, 40, { 30, 40 } },
    };
    for (const Case& c : cases) {
        impl->setZoom(c.start, c.end);
        EXPECT_EQ(impl->zoom(), c.expected) << c.start << " " << c.end;
        EXPECT_EQ(impl->effectiveSettings().general().zoom(), c.expected);
    }

    QSignalSpy zooms(impl, &TraceDbImpl::zoomChanged);
    impl->setZoom(10, 20);
    impl->setZoom(10, 20);
    EXPECT_EQ(zooms.count(), 1);
    // A non-finite window is refused.
    impl->setZoom(std::numeric_limits<double>::quiet_NaN(), 20);
    impl->setZoom(0, std::numeric_limits<double>::infinity());
    EXPECT_EQ(impl->zoom(), (TimeRange { 10, 20 }));
    // Only a copy relays the zoom on its handle.
    QSignalSpy handleZooms(trace.get(), &TraceDb::zoomChanged);
    impl->setZoom(20, 30);
    EXPECT_EQ(handleZooms.count(), 0);
    TraceDb copy(*trace, nullptr, false);
    QSignalSpy copyZooms(&copy, &TraceDb::zoomChanged);
    copy.impl()->setZoom(40, 60);
    EXPECT_EQ(copyZooms.count(), 1);
}

TEST_F(TraceDbImplTest, LabelWidthEstimateFromLocationNames)
{
    const QFontMetrics metrics(world.application.chartAppearanceFont().font);
    const auto named = [](int count, const QString& longName) {
        ContextData context = cannedContext(1e-9, 0, 10, count);
        context.processes[0].name = longName;
        return context;
    };
    struct Case {
        const char* what;
        ContextData context;
        int expected;
    };
    const QString name = QStringLiteral("Master thread:1");
    const QString longName(60, QLatin1Char('W'));
    const std::vector<Case> cases = {
        { "100 locations: measured", named(100, name), metrics.horizontalAdvance(name) + 30 },
        { "101 locations: by characters", named(101, name),
            static_cast<int>(name.size() - 1) * metrics.horizontalAdvance(QLatin1Char('N')) },
        { "no locations", cannedContext(1e-9, 0, 10, 0), 30 },
        { "capped", named(3, longName), std::min(300, metrics.horizontalAdvance(longName) + 30) },
    };
    for (const Case& c : cases) {
        auto trace = world.open(c.context);
        EXPECT_EQ(trace->impl()->userLabelWidth(), std::min(c.expected, 300)) << c.what;
        EXPECT_EQ(trace->impl()->labelWidth(), trace->impl()->userLabelWidth()) << c.what;
    }
    EXPECT_EQ(metrics.horizontalAdvance(longName) + 30 > 300, true);
}

TEST_F(TraceDbImplTest, TemplateArgumentsAreStrippedOnlyWithoutUserNames)
{
    world.application.stripTemplateFromStates = true;
    ContextData context = cannedContext(1e-9, 0, 10);
    const auto addState = [&context](int id, const QString& name) {
        ContextData::State state;
        state.nameBytes = name.toUtf8();
        state.name = name;
        context.states.insert(id, state);
    };
    addState(1, QStringLiteral("std::vector<int>::size"));
    addState(2, QStringLiteral("main"));
    auto trace = world.open(context);
    const auto& names = trace->impl()->effectiveSettings().stateNames().stateNames();
    EXPECT_EQ(names.size(), 1);
    EXPECT_TRUE(names.contains(1));
    EXPECT_EQ(trace->impl()->effectiveSettings().stateNames().stateName(trace->context(), 1),
        QStringLiteral("std::vector::size"));

    // A second context after the user named a function changes nothing.
    trace->impl()->effectiveSettings().stateNames().setStateName(trace->context(), 2, "entry", false);
    addState(3, QStringLiteral("f<double>"));
    TraceWorld::deliver(*trace, context);
    EXPECT_FALSE(trace->impl()->effectiveSettings().stateNames().stateNames().contains(3));
    world.application.stripTemplateFromStates = false;
}

TEST_F(TraceDbImplTest, ProcessFiltersStartWithAllProcesses)
{
    auto trace = world.open(cannedContext(1e-9, 0, 10, 5));
    TraceDbImpl* impl = trace->impl();
    ASSERT_EQ(impl->processFilters().size(), 1u);
    EXPECT_EQ(impl->currentProcessFilterIndex(), 0);
    EXPECT_EQ(impl->currentProcessFilter()->name, QStringLiteral("All Processes"));
    EXPECT_EQ(impl->currentProcessFilter()->selection.size(), 5u);
    EXPECT_EQ(impl->currentProcessFilter()->base.size(), 5u);

    auto some = std::make_unique<ProcessFilter>();
    some->selection = CompressedSet<int>::fromValues(std::vector<int> { 1, 2 });
    some->base = some->selection;
    some->name = QStringLiteral("Some");
    impl->appendProcessFilter(std::move(some));
    QSignalSpy changed(trace.get(), &TraceDb::processSelectionChanged);
    EXPECT_TRUE(impl->setCurrentProcessFilter(1));
    EXPECT_TRUE(impl->setCurrentProcessFilter(1));
    EXPECT_FALSE(impl->setCurrentProcessFilter(2));
    EXPECT_FALSE(impl->setCurrentProcessFilter(-1));
    EXPECT_EQ(changed.count(), 1);

    impl->resetProcessFilters();
    EXPECT_EQ(impl->processFilters().size(), 1u);
    EXPECT_EQ(impl->currentProcessFilterIndex(), 0);
}

TEST_F(TraceDbImplTest, ACopyTakesTheContextAndTheSettings)
{
    auto source = world.open(cannedContext(1e-6, 0, 500, 3));
    source->impl()->setZoom(100, 200);
    source->impl()->effectiveSettings().general().setEventMode(GeneralSettings::Samples);
    TraceDb copy(*source, nullptr, true);
    EXPECT_TRUE(copy.impl()->isComparison());
    EXPECT_FALSE(source->impl()->isComparison());
    EXPECT_EQ(copy.context().clockPeriod, 1e-6);
    EXPECT_EQ(copy.context().processes.size(), 3);
    EXPECT_EQ(copy.impl()->zoom(), (TimeRange { 100, 200 }));
    EXPECT_EQ(copy.impl()->processFilters().size(), 1u);
    EXPECT_EQ(copy.impl()->effectiveSettings().general().eventMode(), GeneralSettings::Samples);
    EXPECT_EQ(copy.impl()->labelWidth(), source->impl()->labelWidth());
    EXPECT_EQ(copy.serverConfiguration(), ServerConfiguration());
}

TEST_F(TraceDbImplTest, EffectiveEventModeFollowsTheTraceAndTheDisplay)
{
    EXPECT_EQ(effectiveEventMode(0, nullptr), 3);
    EXPECT_EQ(effectiveEventMode(2, nullptr), 2);
    auto trace = world.open(cannedContext(1e-9, 0, 10));
    // No trace features: events alone, which force events.
    EXPECT_EQ(effectiveEventMode(2, trace.get()), 1);
    EXPECT_EQ(toRequestEventMode(1), 1);
    EXPECT_EQ(toRequestEventMode(2), 2);
    EXPECT_EQ(toRequestEventMode(3), 0);
}

} // namespace
