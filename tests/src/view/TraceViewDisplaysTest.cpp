// A trace view on a real trace with test display plug-ins: its Chart menu
// offers them once the trace has loaded, and their actions open displays
// into the view's layout.

#include "RegistryTestSupport.h"
#include "TraceViewFixture.h"

#include "support/TestData.h"

#include <QMenu>
#include <QMenuBar>

namespace {

using registrytest::testKind;
using registrytest::TestPrototypes;
using viewtest::TraceViewFixture;

class TraceViewDisplaysTest : public TraceViewFixture {
protected:
    // A view of the ping-pong archive, loaded; null when the archive is
    // missing.
    TraceView* loadedView()
    {
        const std::filesystem::path path = testsupport::realTrace("real/ping-pong-otf2/traces.otf2");
        if (path.empty())
            return nullptr;
        TraceView* view = openView(path, false, m_prototypes.all());
        if (!spin([&] { return loaded() || failed(); }) || !loaded())
            return nullptr;
        return view;
    }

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

    // A unique display: checked while shown, gone when unchecked.
    QAction* legend = actionNamed(menu, QStringLiteral("LegendDisplay"));
    legend->trigger();
    EXPECT_TRUE(legend->isChecked());
    EXPECT_EQ(view->displayLayout()->displays().size(), before + 3);
    legend->trigger();
    EXPECT_FALSE(legend->isChecked());
    EXPECT_EQ(view->displayLayout()->displays().size(), before + 2);
}

} // namespace
