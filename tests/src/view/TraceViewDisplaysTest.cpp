// A trace view on a real trace with test display plug-ins: its Chart menu
// offers them once the trace has loaded, and their actions open displays
// into the view's layout.

#include "RegistryTestSupport.h"
#include "TraceViewFixture.h"

#include "remote/RemoteAccess.h"
#include "settings/GeneralSettings.h"
#include "settings/LayoutSettings.h"
#include "settings/TraceSettings.h"
#include "shared/trace/TraceDb.h"
#include "shared/trace/TraceDbImpl.h"
#include "support/TestData.h"
#include "view/DisplayLayoutBaseLeaf.h"
#include "view/SingleDisplayView.h"

#include <QPushButton>

#include <QMenu>
#include <QMenuBar>
#include <QPalette>

namespace {

using registrytest::testKind;
using registrytest::TestPrototypes;
using viewtest::TraceViewFixture;

class TraceViewDisplaysTest : public TraceViewFixture {
protected:
    // A view of the ping-pong archive, loaded with the settings bytes when
    // given and its layout restored; null when the archive is missing.
    TraceView* loadedView(QByteArray preferences = {})
    {
        return restoredPingPongView(m_prototypes.all(), std::move(preferences));
    }

    static QString shape(const TraceView& view) { return registrytest::shapeOf(view.displayLayout()->root()); }

    static QMenu* chartMenu(const TraceView& view)
    {
        for (QAction* action : view.menuBar()->actions()) {
            if (action->text() == QStringLiteral("&Chart"))
                return action->menu();
        }
        return nullptr;
    }
    static QAction* actionNamed(QMenu* menu, const QString& text)
    {
        for (QAction* action : menu->actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    }

    TestPrototypes m_prototypes;
};

TEST_F(TraceViewDisplaysTest, ChartMenuListsPluginsByPriorityAfterLoading)
{
    // Registered out of order; the zoom overview goes to a tool bar and the
    // unlisted time axis is hidden.
    m_prototypes.addStandardKinds();
    TraceView* view = loadedView();
    if (!view)
        GTEST_SKIP() << "ping-pong archive missing or not loadable";
    QMenu* menu = chartMenu(*view);
    ASSERT_NE(menu, nullptr);
    QStringList visible;
    for (QAction* action : menu->actions()) {
        if (action->isVisible())
            visible.append(action->isSeparator() ? QStringLiteral("|") : action->text());
    }
    EXPECT_EQ(visible,
        (QStringList { "MasterTimelineDisplay", "ProcessTimelineDisplay", "|", "FunctionSummaryDisplay", "|",
            "CallTreeDisplay", "|", "LegendDisplay", "ContextInformationDisplay", "|" }))
        << visible.join(QLatin1Char(' ')).toStdString();
}

TEST_F(TraceViewDisplaysTest, ActionOpensDisplayIntoTheLayout)
{
    m_prototypes.add(testKind("CallTreeDisplay", 501, DisplayPluginInterface::ChartLayout));
    m_prototypes.add(testKind("LegendDisplay", 900, DisplayPluginInterface::ChartLayout, true));
    TraceView* view = loadedView();
    if (!view)
        GTEST_SKIP() << "ping-pong archive missing or not loadable";
    ASSERT_NE(view->displayLayout(), nullptr);
    EXPECT_TRUE(view->centralWidget()->isAncestorOf(view->displayLayout()->widget()));
    const int before = static_cast<int>(view->displayLayout()->displays().size());

    QMenu* menu = chartMenu(*view);
    ASSERT_NE(menu, nullptr);
    actionNamed(menu, QStringLiteral("CallTreeDisplay"))->trigger();
    actionNamed(menu, QStringLiteral("CallTreeDisplay"))->trigger();
    QList<DisplayPluginInterface*> shown = view->displayLayout()->displays();
    EXPECT_EQ(shown.size(), before + 2);
    for (DisplayPluginInterface* display : shown)
        EXPECT_EQ(display->traceDb(), view->traceDb().get());

    // A unique display: checked exactly while it is in the layout; each
    // trigger shows or hides it. The default layout may have shown it.
    QAction* legend = actionNamed(menu, QStringLiteral("LegendDisplay"));
    const auto legends = [&] {
        const QList<DisplayPluginInterface*> all = view->displayLayout()->displays();
        return std::count_if(all.begin(), all.end(),
            [](DisplayPluginInterface* display) { return displayClassName(display) == "LegendDisplay"; });
    };
    const bool shownAtStart = legend->isChecked();
    EXPECT_EQ(legends(), shownAtStart ? 1 : 0);
    for (const bool shown : { !shownAtStart, shownAtStart }) {
        legend->trigger();
        EXPECT_EQ(legend->isChecked(), shown);
        EXPECT_EQ(legends(), shown ? 1 : 0);
    }
}

// The chart kinds the layout tests arrange, with the context view.
void addChartKinds(TestPrototypes& prototypes)
{
    prototypes.add(testKind("CallTreeDisplay", 501, DisplayPluginInterface::ChartLayout));
    prototypes.add(testKind("LegendDisplay", 900, DisplayPluginInterface::ChartLayout, true));
    prototypes.add<registrytest::TestContextView>(
        testKind("ContextInformationDisplay", 902, DisplayPluginInterface::ChartLayout, true));
}

TEST_F(TraceViewDisplaysTest, SavedLayoutComesBackInANewView)
{
    addChartKinds(m_prototypes);
    TraceView* first = loadedView();
    if (!first)
        GTEST_SKIP() << "ping-pong archive missing or not loadable";
    QMenu* menu = chartMenu(*first);
    ASSERT_NE(menu, nullptr);
    for (int count = 0; count < 3; ++count)
        actionNamed(menu, QStringLiteral("CallTreeDisplay"))->trigger();
    // Undock the last call tree through its leaf's button.
    DisplayPluginInterface* undocked = first->displayLayout()->displays().back();
    DisplayLayoutBaseLeaf* leaf = registrytest::leafOf(*first, undocked);
    ASSERT_NE(leaf, nullptr);
    for (QPushButton* button : leaf->widget()->findChildren<QPushButton*>()) {
        if (button->toolTip() == QLatin1String("Undock")) {
            button->click();
            break;
        }
    }
    ASSERT_TRUE(spin([&] { return first->undockedWindows().size() == 1; }));
    const QString arranged = shape(*first);
    EXPECT_EQ(arranged.count(QStringLiteral("CallTreeDisplay")), 2) << arranged.toStdString();

    first->saveLayoutSettings();
    const LayoutSettings& saved = first->traceSettings()->layout();
    EXPECT_FALSE(saved.generalLayoutState().isEmpty());
    EXPECT_EQ(saved.singleDisplayStates().size(), 1);
    const QByteArray preferences = first->traceSettings()->toVariantMap(true, false);

    TraceView* second = loadedView(preferences);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(shape(*second), arranged);
    ASSERT_EQ(second->undockedWindows().size(), 1);
    ASSERT_NE(second->undockedWindows().front()->display(), nullptr);
    EXPECT_EQ(displayClassName(second->undockedWindows().front()->display()), QStringLiteral("CallTreeDisplay"));
    // Restoring leaves nothing to save.
    EXPECT_FALSE(second->traceSettings()->layout().isModified());
    EXPECT_TRUE(messageBoxes().empty());
}

// Once restored, a view takes the stored zoom and is known to remote control.
TEST_F(TraceViewDisplaysTest, RestoredViewTakesTheStoredZoomAndIsAnnounced)
{
    addChartKinds(m_prototypes);
    TraceView* first = loadedView();
    if (!first)
        GTEST_SKIP() << "ping-pong archive missing or not loadable";
    EXPECT_TRUE(RemoteAccess::instance()->listSessions().contains(first->sessionId()));

    const ContextData& context = first->traceDb()->context();
    const double quarter = (context.stopTime - context.startTime) / 4;
    const TimeRange stored { context.startTime + quarter, context.stopTime - quarter };
    first->traceSettings()->general().setZoom(stored);
    const QByteArray preferences = first->traceSettings()->toVariantMap(true, false);

    TraceView* second = loadedView(preferences);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->traceDb()->impl()->zoom(), stored);
    EXPECT_TRUE(RemoteAccess::instance()->listSessions().contains(second->sessionId()));
}

// A new palette gives the trace its background and refills the Trace menu.
TEST_F(TraceViewDisplaysTest, PaletteChangeRepaintsTheTraceBackground)
{
    addChartKinds(m_prototypes);
    TraceView* view = loadedView();
    if (!view)
        GTEST_SKIP() << "ping-pong archive missing or not loadable";
    QMenu* traceMenu = nullptr;
    for (QAction* action : view->menuBar()->actions()) {
        if (action->text() == QStringLiteral("T&race"))
            traceMenu = action->menu();
    }
    ASSERT_NE(traceMenu, nullptr);
    const qsizetype entries = traceMenu->actions().size();
    ASSERT_GT(entries, 0);

    QPalette dark = view->palette();
    dark.setColor(QPalette::Base, QColor(30, 32, 40));
    view->setPalette(dark);
    EXPECT_EQ(view->traceDb()->impl()->backgroundBrush().color(), QColor(30, 32, 40));
    EXPECT_EQ(traceMenu->actions().size(), entries);
}

TEST_F(TraceViewDisplaysTest, HostileStoredLayoutIsRefusedForTheDefault)
{
    addChartKinds(m_prototypes);
    TraceView* first = loadedView();
    if (!first)
        GTEST_SKIP() << "ping-pong archive missing or not loadable";
    const QString defaultShape = shape(*first);
    // Nested far deeper than any real arrangement.
    QVariantHash hostile { { "isLeaf", true }, { "displayClassName", "CallTreeDisplay" } };
    for (int depth = 0; depth < 40; ++depth) {
        hostile = QVariantHash { { "isLeaf", false }, { "orientation", 1 }, { "permittedOrientations", 3 },
            { "children", QVariantList { hostile } } };
    }
    first->traceSettings()->layout().setGeneralLayoutState(hostile);
    const QByteArray preferences = first->traceSettings()->toVariantMap(true, false);
    closeMessageBoxes();

    TraceView* second = loadedView(preferences);
    ASSERT_NE(second, nullptr);
    const std::vector<QMessageBox*> boxes = messageBoxes();
    ASSERT_EQ(boxes.size(), 1U);
    EXPECT_FALSE(boxes.front()->text().isEmpty());
    // Shown without blocking the view's restore.
    EXPECT_TRUE(boxes.front()->isVisible());
    EXPECT_EQ(shape(*second), defaultShape);
}

TEST_F(TraceViewDisplaysTest, DefaultLayoutPutsRegisteredKindsInTheirPlaces)
{
    // The default names the master timeline and the function summary by
    // their older names; the view knows both.
    m_prototypes.add(testKind("FunctionSummaryDisplay", 300, DisplayPluginInterface::ChartLayout));
    m_prototypes.add(testKind("MasterTimelineDisplay", 100, DisplayPluginInterface::TimelineLayout));
    m_prototypes.add(testKind("TimeScaleDisplay", DisplayPluginInterface::unlistedDisplayNumber,
        DisplayPluginInterface::TimelineLayout, false, 0));
    m_prototypes.add<registrytest::TestContextView>(
        testKind("ContextInformationDisplay", 902, DisplayPluginInterface::ChartLayout, true));
    m_prototypes.add<registrytest::TestContainer>(testKind("TimelineContainerDisplay",
        DisplayPluginInterface::unlistedDisplayNumber, DisplayPluginInterface::ChartLayout));
    TraceView* view = loadedView();
    if (!view)
        GTEST_SKIP() << "ping-pong archive missing or not loadable";
    // The timelines on the left with the function summary above the context
    // view beside them; the legend, not registered, left no empty place.
    EXPECT_EQ(shape(*view),
        QStringLiteral("0(1(TimelineContainerDisplay 2(FunctionSummaryDisplay ContextInformationDisplay)))"));
    // The restored context view is the view's own, with its action checked.
    EXPECT_EQ(displayClassName(view->contextView()), QStringLiteral("ContextInformationDisplay"));
    EXPECT_TRUE(view->displayLayout()->displays().contains(view->contextView()));
    EXPECT_TRUE(actionNamed(chartMenu(*view), QStringLiteral("ContextInformationDisplay"))->isChecked());
    // The container was made by the view and handed the stored timelines.
    auto* container = dynamic_cast<registrytest::TestContainer*>(view->timelineContainer());
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->layoutSettings, &view->traceSettings()->layout());
    EXPECT_FALSE(container->state.isEmpty());
    for (DisplayPluginInterface* display : view->displayLayout()->displays())
        EXPECT_EQ(display->traceDb(), view->traceDb().get());
}

TEST_F(TraceViewDisplaysTest, DefaultLayoutLeavesNoPlaceForUnregisteredKinds)
{
    m_prototypes.add(testKind("CallTreeDisplay", 501, DisplayPluginInterface::ChartLayout));
    TraceView* view = loadedView();
    if (!view)
        GTEST_SKIP() << "ping-pong archive missing or not loadable";
    EXPECT_TRUE(view->displayLayout()->displays().isEmpty());
    EXPECT_EQ(view->timelineContainer(), nullptr);
    EXPECT_EQ(view->contextView(), nullptr);
}

} // namespace
