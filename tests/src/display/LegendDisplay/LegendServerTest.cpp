// The Function Legend of a real trace opened on the internal server: every
// function group that holds a function of the trace is listed, and every
// function is in its group's item.

#include "../../shared/trace/TraceServerSupport.h"

#include "display/LegendDisplay/LegendDisplay.h"
#include "display/LegendDisplay/LegendDisplayMainWidget.h"
#include "display/LegendDisplay/LegendWidget.h"
#include "shared/trace/TraceDbImpl.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

using sessiontest::InternalServerUp;

TEST(LegendServerTest, TreeOfARealTraceHoldsEveryFunctionUnderItsGroup)
{
    const std::filesystem::path archive = testsupport::realOtf2Archive("ping-pong-otf2");
    if (archive.empty())
        GTEST_SKIP() << "ping-pong archive missing";
    InternalServerUp server(1);
    ASSERT_TRUE(server.up);
    tracetest::TraceWorld world;
    const std::shared_ptr<TraceDb> trace = tracetest::openOnServer(world, archive, false);
    TraceDbImpl* impl = trace->impl();

    LegendDisplay legend(false);
    legend.setTraceDb(trace.get());
    const LegendWidget* tree = legend.mainWidget()->legendWidget();
    const ContextData& context = trace->context();
    ASSERT_FALSE(context.states.isEmpty());
    QSet<QString> groups;
    for (auto it = context.states.cbegin(); it != context.states.cend(); ++it) {
        if (it.key() != -1)
            groups.insert(context.stateGroups.value(it->group).name);
    }
    EXPECT_EQ(tree->topLevelItemCount(), groups.size());
    int functions = 0;
    for (int index = 0; index < tree->topLevelItemCount(); ++index) {
        const QTreeWidgetItem* group = tree->topLevelItem(index);
        EXPECT_TRUE(groups.contains(group->text(0))) << group->text(0).toStdString();
        for (int child = 0; child < group->childCount(); ++child) {
            const int id = group->child(child)->data(0, LegendWidget::FunctionIdRole).toInt();
            ASSERT_TRUE(context.states.contains(id));
            EXPECT_EQ(context.stateGroups.value(context.states.value(id).group).name, group->text(0));
            EXPECT_EQ(group->child(child)->data(0, LegendWidget::NameRole).toString(), context.states.value(id).name);
            ++functions;
        }
    }
    EXPECT_EQ(functions, context.states.size() - (context.states.contains(-1) ? 1 : 0));

    sessiontest::closeAndShutDown(*impl);
}

} // namespace
