// The display plug-in spine: a display object forwarding to its main
// widget, the widget's debounced requests, its overlay and its hand-off of
// context information to the context view.

#include "DisplayTestSupport.h"

#include "display/shared/CustomDisplay.h"
#include "display/shared/InfoDisplay.h"

#include "src/shared/trace/TraceTestSupport.h"
#include "support/MessageLog.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using displaytest::DisplayView;
using displaytest::RecordingDisplay;
using displaytest::RecordingWidget;
using displaytest::waitFor;

namespace {

class DisplaySpineTest : public ::testing::Test {
protected:
    tracetest::TraceWorld world;
    std::shared_ptr<TraceDb> trace = world.open(tracetest::cannedContext(1e-6, 0.0, 1000.0));
};

using ContextRows = QList<InfoItem*>;

// The rows of one emission, taken over by the test.
struct Emission {
    ContextRows rows;
    bool newTab = false;
    ~Emission() { qDeleteAll(rows); }
};

void collect(BaseDisplay* display, std::vector<std::unique_ptr<Emission>>& into)
{
    QObject::connect(display, &BaseDisplay::showContextInformation, display, [&into](ContextRows rows, bool newTab) {
        auto emission = std::make_unique<Emission>();
        emission->rows = rows;
        emission->newTab = newTab;
        into.push_back(std::move(emission));
    });
}

TEST_F(DisplaySpineTest, RequestsAreDebouncedIntoOneTransaction)
{
    RecordingDisplay display;
    RecordingWidget* widget = display.recorder();
    widget->requestUpdate();
    widget->requestUpdate();
    QElapsedTimer sinceLast;
    widget->requestUpdate();
    sinceLast.start();
    EXPECT_TRUE(widget->statusWidget()->isVisibleTo(widget));
    ASSERT_TRUE(waitFor([&] { return widget->sent > 0; }));
    // Qt's coarse timers may fire up to 5 % early.
    EXPECT_GE(sinceLast.elapsed(), DisplayWidget::requestDelayMs * 9 / 10);
    EXPECT_EQ(widget->sent, 1);
    EXPECT_FALSE(widget->isRequestPending());

    // Soon means 10 ms; a plain request then restarts that short wait, and
    // the one after the transaction waits the full second again.
    QElapsedTimer soon;
    soon.start();
    widget->requestUpdateSoon();
    widget->requestUpdate();
    ASSERT_TRUE(waitFor([&] { return widget->sent == 2; }));
    EXPECT_LT(soon.elapsed(), DisplayWidget::requestDelayMs / 2);
    QElapsedTimer again;
    again.start();
    widget->requestUpdate();
    ASSERT_TRUE(waitFor([&] { return widget->sent == 3; }));
    EXPECT_GE(again.elapsed(), DisplayWidget::requestDelayMs * 9 / 10);

    widget->hideStatusWidget();
    EXPECT_FALSE(widget->statusWidget()->isVisibleTo(widget));
}

TEST_F(DisplaySpineTest, BindingATraceTwiceConnectsTheSettingsOnce)
{
    RecordingDisplay display;
    RecordingWidget* widget = display.recorder();
    display.setTraceDb(trace.get());
    display.setTraceDb(trace.get());
    widget->setTraceDb(nullptr);
    EXPECT_EQ(widget->traceDb(), trace.get());
    display.settings()->restoreState({});
    EXPECT_EQ(widget->applied, 1);
}

TEST_F(DisplaySpineTest, ContextInformationGoesOutWithTheDisplayRowInFront)
{
    DisplayView view(trace.get());
    RecordingDisplay* source = view.add(std::make_unique<RecordingDisplay>(QStringLiteral("Call Tree")));
    RecordingDisplay* other = view.add(std::make_unique<RecordingDisplay>(QStringLiteral("Other")));
    std::vector<std::unique_ptr<Emission>> emitted;
    collect(source, emitted);

    source->recorder()->emitShowContextInformation({});
    EXPECT_TRUE(emitted.empty());
    EXPECT_EQ(other->recorder()->cleared, 0);

    auto* row = new InfoItem();
    source->recorder()->emitShowContextInformation({ row });
    ASSERT_EQ(emitted.size(), 1U);
    ASSERT_EQ(emitted[0]->rows.size(), 2);
    const auto* named = qobject_cast<InfoDisplay*>(emitted[0]->rows[0]);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->displayName(), QStringLiteral("Call Tree"));
    EXPECT_EQ(named->kind(), InfoDisplay::displayKind);
    EXPECT_EQ(emitted[0]->rows[1], row);

    // The other display drops its selection and hears the change; the
    // source keeps its own selection and hears nothing.
    EXPECT_EQ(other->recorder()->cleared, 1);
    ASSERT_EQ(other->recorder()->changes.size(), 1U);
    EXPECT_EQ(other->recorder()->changes[0].first, TraceDbImpl::MarkerSelection);
    EXPECT_EQ(source->recorder()->cleared, 0);
    EXPECT_TRUE(source->recorder()->changes.empty());
    EXPECT_FALSE(source->recorder()->isEmittingContextInformation());

    // A list that already names its display goes out as it is.
    const ContextRows ready { new InfoDisplay(QStringLiteral("Elsewhere")), new InfoItem() };
    testsupport::MessageLog log;
    source->recorder()->emitShowContextInformation(ready);
    ASSERT_EQ(emitted.size(), 2U);
    EXPECT_EQ(emitted[1]->rows, ready);
    EXPECT_TRUE(log.lines().filter(QStringLiteral("Failed to find parent display")).isEmpty());
}

TEST_F(DisplaySpineTest, WidgetOutsideAViewEmitsItsRowsUnchangedWithAWarning)
{
    RecordingDisplay display;
    display.setTraceDb(trace.get());
    std::vector<std::unique_ptr<Emission>> emitted;
    collect(&display, emitted);
    testsupport::MessageLog log;
    auto* row = new InfoItem();
    display.recorder()->emitShowContextInformation({ row });
    ASSERT_EQ(emitted.size(), 1U);
    EXPECT_EQ(emitted[0]->rows, ContextRows { row });
    EXPECT_FALSE(log.lines().filter(QStringLiteral("Failed to find parent display")).isEmpty());
}

TEST_F(DisplaySpineTest, RowsNobodyReceivesAreDeleted)
{
    displaytest::RecordingSettings settings;
    RecordingWidget alone(settings);
    QPointer<InfoItem> unbound = new InfoItem();
    alone.emitShowContextInformation({ unbound.data() });
    EXPECT_TRUE(unbound.isNull());

    alone.setTraceDb(trace.get());
    QPointer<InfoItem> unconnected = new InfoItem();
    alone.emitShowContextInformation({ unconnected.data() });
    EXPECT_TRUE(unconnected.isNull());

    RecordingDisplay display;
    display.setTraceDb(trace.get());
    QPointer<InfoItem> unheard = new InfoItem();
    display.recorder()->emitShowContextInformation({ unheard.data() });
    EXPECT_TRUE(unheard.isNull());
}

TEST_F(DisplaySpineTest, MiddleClickOpensTheNextContextInformationInANewTab)
{
    DisplayView view(trace.get());
    RecordingDisplay* display = view.add(std::make_unique<RecordingDisplay>());
    std::vector<std::unique_ptr<Emission>> emitted;
    collect(display, emitted);
    RecordingWidget* widget = display->recorder();

    QTest::mouseClick(widget, Qt::MiddleButton);
    widget->emitShowContextInformation({ new InfoItem() });
    QTest::mousePress(widget, Qt::LeftButton);
    QTest::mouseRelease(widget, Qt::LeftButton);
    widget->emitShowContextInformation({ new InfoItem() });
    ASSERT_EQ(emitted.size(), 2U);
    EXPECT_TRUE(emitted[0]->newTab);
    EXPECT_FALSE(emitted[1]->newTab);
}

TEST_F(DisplaySpineTest, DroppedLocationsAndFiltersMustNameSomethingOfTheTrace)
{
    RecordingDisplay display;
    RecordingWidget* widget = display.recorder();
    EXPECT_FALSE(widget->acceptsLocationOrFilter(0));
    display.setTraceDb(trace.get());
    const int filters = static_cast<int>(trace->impl()->processFilters().size());
    ASSERT_GE(filters, 1);
    const struct {
        QVariant data;
        bool accepted;
    } cases[] = {
        { 0, true },
        { 3, true },
        { 4, false },
        { -1, false },
        { -2, true },
        { -2 - filters, false },
        { QStringLiteral("not a number"), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(widget->acceptsLocationOrFilter(c.data), c.accepted) << c.data.toString().toStdString();
}

TEST_F(DisplaySpineTest, ADisplayWithoutItsWidgetAnswersItsFallbacks)
{
    RecordingDisplay display(QStringLiteral("Timeline"), DisplayPluginInterface::TimelineLayout);
    display.recorder()->labelWidth = 42;
    EXPECT_EQ(display.requestedLabelWidth(), 42);
    EXPECT_TRUE(display.acceptsDrop(13, 0));
    display.setUndocked(true);
    EXPECT_TRUE(display.recorder()->isUndocked());

    delete display.displayWidget();
    EXPECT_EQ(display.widget(), nullptr);
    EXPECT_EQ(display.displayWidget(), nullptr);
    EXPECT_FALSE(display.acceptsDrop(13, 0));
    EXPECT_EQ(display.dropText(10, 0, QStringLiteral("hint")), QStringLiteral("hint"));
    EXPECT_EQ(display.requestedLabelWidth(), 0);
    EXPECT_TRUE(display.isUndocked());
    display.notifyChange(0, {});
    display.setStatusBar(nullptr);
    // The trace is kept for a widget that comes later.
    display.setTraceDb(trace.get());
    EXPECT_EQ(display.traceDb(), trace.get());
}

TEST_F(DisplaySpineTest, SettledZoomClearsTheStatusMessage)
{
    RecordingDisplay display;
    QStatusBar bar;
    display.setStatusBar(&bar);
    display.recorder()->showStatusMessage(QStringLiteral("at 12 s"));
    EXPECT_EQ(bar.currentMessage(), QStringLiteral("at 12 s"));
    display.notifyChange(TraceDbImpl::ZoomInProgress, {});
    EXPECT_EQ(bar.currentMessage(), QStringLiteral("at 12 s"));
    display.notifyChange(TraceDbImpl::ZoomSettled, {});
    EXPECT_TRUE(bar.currentMessage().isEmpty());
    ASSERT_EQ(display.recorder()->changes.size(), 2U);
}

TEST_F(DisplaySpineTest, BackgroundChangeRecoloursTheOverlay)
{
    DisplayView view(trace.get());
    RecordingDisplay* display = view.add(std::make_unique<RecordingDisplay>());
    trace->impl()->setBackgroundBrush(QBrush(QColor(10, 120, 30)));
    EXPECT_EQ(display->recorder()->statusWidget()->palette().color(QPalette::Base), QColor(10, 120, 30));
    ASSERT_FALSE(display->recorder()->changes.empty());
    EXPECT_EQ(display->recorder()->changes.back().first, TraceDbImpl::BackgroundColor);
}

TEST_F(DisplaySpineTest, ReplacedWidgetIsDeletedAndDisconnected)
{
    RecordingDisplay display;
    QPointer<DisplayWidget> old = display.displayWidget();
    auto* replacement = new RecordingWidget(*display.settings());
    display.setWidget(replacement);
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(display.displayWidget(), replacement);
    const QVariant property = replacement->property(TraceDisplayInterface::propertyName);
    EXPECT_EQ(property.value<TraceDisplayInterface*>(), &display);
}

TEST_F(DisplaySpineTest, DisplayObjectsAreFoundThroughTheInterface)
{
    RecordingDisplay display;
    QObject plain;
    EXPECT_EQ(qobject_cast<DisplayPluginInterface*>(&display), &display);
    EXPECT_EQ(qobject_cast<DisplayPluginInterface*>(&plain), nullptr);
    auto fresh = display.createDisplay();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh->settings(), display.settings());
    EXPECT_NE(fresh->widget(), display.widget());
    EXPECT_EQ(fresh->traceDb(), nullptr);
}

TEST(CustomDisplayTest, WrapsAWidgetAndMakesNoCopies)
{
    CustomDisplay untitled(new QWidget(), QString(), QIcon());
    EXPECT_EQ(untitled.name(), QStringLiteral("Orvane"));
    CustomDisplay display(new QWidget(), QStringLiteral("Context View - Details"), QIcon());
    EXPECT_EQ(display.name(), QStringLiteral("Context View - Details"));
    EXPECT_EQ(qobject_cast<DisplayPluginInterface*>(&display), &display);
    EXPECT_EQ(display.displayNumber(), DisplayPluginInterface::unlistedDisplayNumber);
    EXPECT_FALSE(display.isRegularDisplay());
    EXPECT_EQ(display.displayWidget(), nullptr);
    EXPECT_NE(display.settings(), nullptr);
    try {
        (void)display.createDisplay();
        ADD_FAILURE() << "a custom display made a copy";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "This display does not implement creation!");
    }
}

} // namespace
