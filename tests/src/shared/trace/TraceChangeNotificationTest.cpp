// The trace-wide change notification: offered to the views, then queued and
// broadcast to every display one change at a time, also when a display
// raises a change, closes a view or closes a display while it is told; the
// label column bookkeeping and the settle timer.

#include "TraceTestSupport.h"

#include "../ConnectionTestSupport.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace tracetest;
using Code = TraceDbImpl::ChangeCode;

// One trace on the canned range 0..100.
struct NotifiedTrace {
    TraceWorld world;
    std::shared_ptr<TraceDb> trace = world.open(cannedContext(1e-9, 0, 100));
    TraceDbImpl* impl = trace->impl();
};

class TraceChangeNotificationTest : public ::testing::Test, public NotifiedTrace { };

// Who heard what, in order: "display:code".
struct Log {
    void watch(TestDisplay* display, const std::string& name)
    {
        // Logs before the display's own reaction, which may close it.
        display->onChange = [this, name, previous = display->onChange](int code, const QVariant& value) {
            lines.push_back(name + ":" + std::to_string(code));
            if (previous)
                previous(code, value);
        };
    }
    std::vector<std::string> lines;
};

TEST_F(TraceChangeNotificationTest, DeliveryOrderTable)
{
    struct Case {
        const char* what;
        // Sets up the views, raises changes; returns the expected log.
        std::function<std::vector<std::string>(NotifiedTrace&, Log&)> run;
    };
    const std::vector<Case> cases = {
        { "every display of every view hears a change once",
            [](NotifiedTrace& t, Log& log) {
                TestView first({ t.trace });
                TestView second({ t.trace });
                log.watch(first.addDisplay(), "a");
                log.watch(first.addDisplay(), "b");
                log.watch(second.addDisplay(), "c");
                t.impl->notifyDisplays(Code::MarkerSelection, 1);
                t.impl->notifyDisplays(Code::ItemInformation, 2);
                return std::vector<std::string> { "a:4", "b:4", "c:4", "a:5", "b:5", "c:5" };
            } },
        { "a view that takes a change over keeps it from every display",
            [](NotifiedTrace& t, Log& log) {
                TestView view({ t.trace });
                log.watch(view.addDisplay(), "a");
                view.takeOver = [](TraceDb*, int code, const QVariant&) { return code == 9 ? 1 : 0; };
                EXPECT_EQ(t.impl->notifyDisplays(Code::ComparisonChange, QVariant()), 1);
                t.impl->notifyDisplays(Code::BackgroundColor, QVariant());
                EXPECT_EQ(view.offered, (std::vector<int> { 9, 14 }));
                return std::vector<std::string> { "a:14" };
            } },
        { "a change raised by a display waits until all heard the current one",
            [](NotifiedTrace& t, Log& log) {
                TestView view({ t.trace });
                TestDisplay* raiser = view.addDisplay();
                raiser->onChange = [&t](int code, const QVariant&) {
                    if (code == 4) {
                        t.impl->notifyDisplays(Code::ItemInformation, QVariant());
                        t.impl->notifyDisplays(Code::CustomMarkersChanged, QVariant());
                    }
                };
                log.watch(raiser, "a");
                log.watch(view.addDisplay(), "b");
                t.impl->notifyDisplays(Code::MarkerSelection, QVariant());
                return std::vector<std::string> { "a:4", "b:4", "a:5", "b:5", "a:7", "b:7" };
            } },
        { "a display that changes the zoom while told",
            [](NotifiedTrace& t, Log& log) {
                TestView view({ t.trace });
                TestDisplay* zoomer = view.addDisplay();
                zoomer->onChange = [&t](int code, const QVariant&) {
                    if (code == 4)
                        applyHorizontalZoom(t.trace.get(), true, 10, 20);
                };
                log.watch(zoomer, "a");
                log.watch(view.addDisplay(), "b");
                t.impl->notifyDisplays(Code::MarkerSelection, QVariant());
                EXPECT_EQ(t.impl->zoom(), (TimeRange { 10, 20 }));
                return std::vector<std::string> { "a:4", "b:4", "a:0", "b:0" };
            } },
        { "a view closed by a display of another view is told no more",
            [](NotifiedTrace& t, Log& log) {
                auto doomed = std::make_unique<TestView>(std::vector<std::shared_ptr<TraceDb>> { t.trace });
                TestView keeper({ t.trace });
                log.watch(doomed->addDisplay(), "doomed");
                TestDisplay* closer = keeper.addDisplay();
                closer->onChange = [&doomed](int code, const QVariant&) {
                    if (code == 4)
                        doomed.reset();
                };
                log.watch(closer, "closer");
                // The closer's view registered second: make it first.
                t.impl->unregisterView(doomed.get());
                t.impl->registerView(doomed.get());
                t.impl->notifyDisplays(Code::MarkerSelection, QVariant());
                t.impl->notifyDisplays(Code::ItemInformation, QVariant());
                return std::vector<std::string> { "closer:4", "closer:5" };
            } },
        { "a display that closes its own view stops the rest of that view",
            [](NotifiedTrace& t, Log& log) {
                auto view = std::make_unique<TestView>(std::vector<std::shared_ptr<TraceDb>> { t.trace });
                TestView other({ t.trace });
                TestDisplay* closer = view->addDisplay();
                closer->onChange = [&view](int, const QVariant&) { view.reset(); };
                log.watch(closer, "closer");
                log.watch(view->addDisplay(), "sibling");
                log.watch(other.addDisplay(), "other");
                t.impl->notifyDisplays(Code::MarkerSelection, QVariant());
                return std::vector<std::string> { "closer:4", "other:4" };
            } },
        { "a display closed by its neighbour is skipped",
            [](NotifiedTrace& t, Log& log) {
                TestView view({ t.trace });
                TestDisplay* closer = view.addDisplay();
                TestDisplay* closed = view.addDisplay();
                closer->onChange = [&view, closed](int code, const QVariant&) {
                    if (code == 4)
                        view.closeDisplay(closed);
                };
                log.watch(closer, "closer");
                log.watch(closed, "closed");
                t.impl->notifyDisplays(Code::MarkerSelection, QVariant());
                return std::vector<std::string> { "closer:4" };
            } },
        { "without views a change goes nowhere",
            [](NotifiedTrace& t, Log&) {
                t.impl->notifyDisplays(Code::ZoomInProgress, QVariant());
                EXPECT_TRUE(t.impl->isSettleTimerActive());
                t.impl->notifyDisplays(Code::ZoomSettled, QVariant());
                EXPECT_FALSE(t.impl->isSettleTimerActive());
                return std::vector<std::string> {};
            } },
    };
    for (const Case& c : cases) {
        NotifiedTrace fresh;
        Log log;
        const std::vector<std::string> expected = c.run(fresh, log);
        EXPECT_EQ(log.lines, expected) << c.what;
        EXPECT_TRUE(fresh.impl->registeredViews().empty()) << c.what;
    }
}

TEST_F(TraceChangeNotificationTest, LabelWidthSetQueuesLayoutOnlyWhenSomethingChanged)
{
    TestView view({ trace });
    TestDisplay* timeline = view.addDisplay("Timeline", TraceDisplayInterface::timelineLayoutKind, 120);
    view.addDisplay("Chart", 0, 500); // not a timeline: its hint does not count
    std::vector<int> heard;
    timeline->onChange = [&heard](int code, const QVariant&) { heard.push_back(code); };

    impl->notifyDisplays(Code::LabelWidthSet, 80);
    EXPECT_EQ(heard, (std::vector<int> { 3, 2 }));
    EXPECT_EQ(impl->userLabelWidth(), 80);
    EXPECT_EQ(impl->labelWidth(), 120); // the timeline's hint is wider
    EXPECT_EQ(impl->labelMargin(), impl->scrollBarExtent() + 2);
    EXPECT_EQ(impl->effectiveSettings().layout().labelColumnWidth(), 80);
    EXPECT_TRUE(impl->effectiveSettings().layout().isModified());

    heard.clear();
    impl->notifyDisplays(Code::LabelWidthSet, 80);
    EXPECT_EQ(heard, (std::vector<int> { 3 }));

    heard.clear();
    impl->notifyDisplays(Code::LabelWidthSet, 200);
    EXPECT_EQ(heard, (std::vector<int> { 3, 2 }));
    EXPECT_EQ(impl->labelWidth(), 200);

    // A display's new hint counts at the next layout change.
    timeline->setLabelWidthHint(260);
    heard.clear();
    impl->notifyDisplays(Code::LabelLayoutChanged, QVariant());
    EXPECT_EQ(heard, (std::vector<int> { 2 }));
    EXPECT_EQ(impl->labelWidth(), 260);
    EXPECT_EQ(impl->displaysLabelWidth(), 260);
}

TEST_F(TraceChangeNotificationTest, ZoomInProgressSettlesOnceAfterTheLast)
{
    TestView view({ trace });
    std::vector<int> heard;
    view.addDisplay()->onChange = [&heard](int code, const QVariant&) { heard.push_back(code); };
    for (int i = 0; i < 3; ++i)
        impl->notifyDisplays(Code::ZoomInProgress, QVariant());
    EXPECT_TRUE(impl->isSettleTimerActive());
    ASSERT_TRUE(connectiontest::spinUntil([&] { return !impl->isSettleTimerActive(); }, std::chrono::seconds(10)));
    connectiontest::spinUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(heard, (std::vector<int> { 1, 1, 1, 0 }));
}

TEST_F(TraceChangeNotificationTest, DisplayAtWalksUpToTheNearestDisplay)
{
    TestView view({ trace });
    TestDisplay* display = view.addDisplay("Timeline");
    QWidget child(display->widget());
    QWidget grandChild(&child);
    QWidget outside;
    EXPECT_EQ(impl->displayAt(&grandChild), display);
    EXPECT_EQ(impl->displayAt(display->widget()), display);
    EXPECT_EQ(impl->displayAt(&outside), nullptr);
    EXPECT_EQ(impl->displayAt(nullptr), nullptr);
}

TEST_F(TraceChangeNotificationTest, EventModeAndBackgroundReachTheDisplays)
{
    TestView view({ trace });
    std::vector<int> heard;
    view.addDisplay()->onChange = [&heard](int code, const QVariant&) { heard.push_back(code); };
    impl->traceSettings().general().setEventMode(GeneralSettings::Events);
    impl->setBackgroundBrush(QBrush(Qt::black));
    EXPECT_EQ(heard, (std::vector<int> { 15, 14 }));
    EXPECT_EQ(impl->backgroundBrush().color(), QColor(Qt::black));
}

} // namespace
