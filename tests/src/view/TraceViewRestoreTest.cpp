// What a trace view restores besides the arrangement of its displays: the
// stored filters reach the trace, the displays outside the layout tree (the
// undocked ones, the context view, the zoom overview) are connected and
// registered, and the zoom overview takes its stored settings by storage
// name.

#include "RegistryTestSupport.h"
#include "TraceViewFixture.h"

#include "settings/DisplaySettings.h"
#include "settings/LayoutSettings.h"
#include "settings/ProcessFilterSettings.h"
#include "settings/TraceSettings.h"
#include "shared/trace/TraceDb.h"
#include "shared/trace/TraceDbImpl.h"
#include "support/TestData.h"
#include "view/DisplayLayoutBaseLeaf.h"
#include "view/SingleDisplayView.h"

#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include <algorithm>

namespace {

using registrytest::TestContextView;
using registrytest::testKind;
using registrytest::TestPrototypes;
using viewtest::TraceViewFixture;

class TraceViewRestoreTest : public TraceViewFixture {
protected:
    void SetUp() override
    {
        TraceViewFixture::SetUp();
        m_prototypes.add(testKind("CallTreeDisplay", 501, DisplayPluginInterface::ChartLayout));
        m_prototypes.add<TestContextView>(
            testKind("ContextInformationDisplay", 902, DisplayPluginInterface::ChartLayout, true));
        m_zoomPrototype = m_prototypes.add(testKind("ZoomDisplay", 0, DisplayPluginInterface::ZoomLayout));
    }

    // A view of the ping-pong archive loaded with the settings bytes when
    // given, its layout restored; null when the archive is missing.
    TraceView* restoredView(QByteArray preferences = {})
    {
        return restoredPingPongView(m_prototypes.all(), std::move(preferences));
    }

    static TestContextView* contextViewOf(const TraceView& view)
    {
        return dynamic_cast<TestContextView*>(view.contextView());
    }
    static bool registered(TraceView& view, DisplayPluginInterface* display)
    {
        const QList<DisplaySettingsProvider*> displays = view.traceSettings()->displays();
        return std::find(displays.cbegin(), displays.cend(), display) != displays.cend();
    }
    static DisplayPluginInterface* zoomDisplayOf(const TraceView& view)
    {
        for (DisplayPluginInterface* display : view.displays()) {
            if (display->layoutKind() == DisplayPluginInterface::ZoomLayout)
                return display;
        }
        return nullptr;
    }
    static void openAndUndockCallTree(TraceView& view)
    {
        QMenu* chart = nullptr;
        for (QAction* action : view.menuBar()->actions()) {
            if (action->text() == QStringLiteral("&Chart"))
                chart = action->menu();
        }
        ASSERT_NE(chart, nullptr);
        for (QAction* action : chart->actions()) {
            if (action->text() == QStringLiteral("CallTreeDisplay"))
                action->trigger();
        }
        ASSERT_FALSE(view.displayLayout()->displays().isEmpty());
        DisplayLayoutBaseLeaf* leaf = registrytest::leafOf(view, view.displayLayout()->displays().back());
        ASSERT_NE(leaf, nullptr);
        for (QPushButton* button : leaf->widget()->findChildren<QPushButton*>()) {
            if (button->toolTip() == QLatin1String("Undock")) {
                button->click();
                break;
            }
        }
        ASSERT_TRUE(spin([&] { return view.undockedWindows().size() == 1; }));
    }

    TestPrototypes m_prototypes;
    DisplayPluginInterface* m_zoomPrototype = nullptr;
};

// The active process filter of the stored settings becomes the trace's
// current one, narrowed to the location it names.
TEST_F(TraceViewRestoreTest, StoredProcessFilterBecomesTheTracesCurrentOne)
{
    TraceView* first = restoredView();
    if (!first)
        GTEST_SKIP() << "ping-pong archive missing or not loadable";
    TraceDbImpl* firstImpl = first->traceDb()->impl();
    // Fresh settings: only the filter of every location.
    ASSERT_EQ(firstImpl->processFilters().size(), 1U);
    EXPECT_EQ(firstImpl->currentProcessFilterIndex(), 0);

    const ContextData& context = first->traceDb()->context();
    ASSERT_GE(context.processes.size(), 2);
    const int chosen = context.processes.constBegin().key();
    const QString chosenName = context.processes.constBegin()->name;
    ProcessFilterSettings* filters = first->traceSettings()->processFilters();
    ASSERT_NE(filters, nullptr);
    const QVariantHash rule { { "ruleType", FilterSettings::ProcessName }, { "ruleTest", FilterSettings::IsEqualTo },
        { "ruleData", chosenName } };
    filters->appendFilter(context.traceId,
        QVariantHash {
            { "description", QStringLiteral("only one") }, { "type", 0 }, { "rules", QVariantList { rule } } });
    filters->setActiveFilter(context.traceId, 0);
    const QByteArray preferences = first->traceSettings()->toVariantMap(true, false);

    TraceView* second = restoredView(preferences);
    ASSERT_NE(second, nullptr);
    TraceDbImpl* impl = second->traceDb()->impl();
    ASSERT_EQ(impl->processFilters().size(), 2U);
    EXPECT_EQ(impl->currentProcessFilterIndex(), 1);
    const ProcessFilter* current = impl->currentProcessFilter();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->name, QStringLiteral("only one"));
    EXPECT_EQ(current->selection.expand(), std::vector<int> { chosen });
    // The filter of every location stays first.
    EXPECT_EQ(static_cast<qsizetype>(impl->processFilters().front()->base.size()), context.processes.size());
}

// The context view is registered even when not shown; a restored undocked
// display reaches it and the trace settings like the displays in the tree.
TEST_F(TraceViewRestoreTest, UndockedDisplaysAndTheContextViewAreConnected)
{
    TraceView* first = restoredView();
    if (!first)
        GTEST_SKIP() << "ping-pong archive missing or not loadable";
    ASSERT_NE(contextViewOf(*first), nullptr);
    EXPECT_TRUE(registered(*first, first->contextView()));
    openAndUndockCallTree(*first);
    first->saveLayoutSettings();
    const QByteArray preferences = first->traceSettings()->toVariantMap(true, false);

    TraceView* second = restoredView(preferences);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->undockedWindows().size(), 1);
    DisplayPluginInterface* undocked = second->undockedWindows().front()->display();
    ASSERT_NE(undocked, nullptr);
    TestContextView* contextView = contextViewOf(*second);
    ASSERT_NE(contextView, nullptr);
    EXPECT_EQ(std::count(contextView->connected.cbegin(), contextView->connected.cend(), undocked), 1);
    EXPECT_TRUE(registered(*second, undocked));
    EXPECT_TRUE(registered(*second, second->contextView()));
    EXPECT_EQ(undocked->traceDb(), second->traceDb().get());
    // One context view only, and the restore leaves nothing to save.
    int contextViews = 0;
    for (DisplayPluginInterface* display : second->displays())
        contextViews += dynamic_cast<TestContextView*>(display) ? 1 : 0;
    EXPECT_LE(contextViews, 1);
    EXPECT_FALSE(second->traceSettings()->layout().isModified());
}

// The zoom overview lives in a tool bar, outside the tree: its settings come
// from the stored display states, found by its kind's storage name.
TEST_F(TraceViewRestoreTest, ZoomOverviewTakesItsStoredSettingsByStorageName)
{
    TraceView* first = restoredView();
    if (!first)
        GTEST_SKIP() << "ping-pong archive missing or not loadable";
    DisplayPluginInterface* firstZoom = zoomDisplayOf(*first);
    ASSERT_NE(firstZoom, nullptr);
    EXPECT_EQ(firstZoom->settings()->value<int>("depth"), 0);

    // The settings file keeps the overview kind's settings.
    m_zoomPrototype->settings()->restoreState({ { "depth", 5 } });
    const QByteArray preferences = first->traceSettings()->toVariantMap(true, false);
    m_zoomPrototype->settings()->restoreState({ { "depth", 0 } });

    TraceView* second = restoredView(preferences);
    ASSERT_NE(second, nullptr);
    DisplayPluginInterface* zoom = zoomDisplayOf(*second);
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(zoom->settings()->value<int>("depth"), 5);
    // It is no display of the arrangement.
    EXPECT_FALSE(registered(*second, zoom));
}

} // namespace
