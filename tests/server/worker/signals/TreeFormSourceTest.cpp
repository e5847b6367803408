// State metrics over the tree form of the state database, through the
// same translation as the stack form: a location enters f1, then f2 inside
// it, and leaves both.

#include "server/worker/TraceStoreTestSupport.h"

#include "worker/session/WorkerSession.h"
#include "worker/signals/MetricExpressionParser.h"
#include "worker/signals/SignalGraphBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace tracestoretest;

struct Row {
    const char* name;
    std::string expression;
    // (time, value) of every event from the start on.
    std::vector<std::pair<double, double>> events;
};

class TreeFormSourceTest : public testing::Test {
protected:
    void SetUp() override
    {
        reader.defineFunction(1, FunctionDefinition { "f1", "f1", -1, -1 });
        reader.defineFunction(2, FunctionDefinition { "f2", "f2", -1, -1 });
        reader.defineLocation(1, "thread");
        reader.defineCallingContext(5, 1, -1, false, -1);
        reader.defineCallingContext(6, 2, 5, false, -1);
        reader.finishDefinitions();
        using Event = UniFmtTypes::TreeStateEvent;
        reader.addTreeStateEvent({ 1, 10.0, 5, Event::enterKind, {} });
        reader.addTreeStateEvent({ 1, 20.0, 6, Event::enterKind, {} });
        reader.addTreeStateEvent({ 1, 30.0, 6, Event::leaveKind, {} });
        reader.addTreeStateEvent({ 1, 40.0, 5, Event::leaveKind, {} });
        session->definitions().finalize();
    }

    std::vector<std::pair<double, double>> eventsOf(const std::string& expression)
    {
        MetricExpressionParser::PreparedExpression prepared = MetricExpressionParser::prepareExpression(expression);
        const MetricEvaluator evaluator = MetricEvaluator::ofSession(*session);
        SignalPtr signal = translateMetricExpression(evaluator, 1, prepared.items, {});
        signal->seek(0.0);
        std::vector<std::pair<double, double>> events { { signal->currentTime(), signal->valueAt(0.0) } };
        while (std::isfinite(signal->nextTime()) && events.size() < 100) {
            signal->advance();
            events.emplace_back(signal->currentTime(), signal->valueAt(0.0));
        }
        return events;
    }

    Shipments shipments;
    std::unique_ptr<Worker::Session> session = recordingSession(1, 0, shipments);
    NullReader reader { session.get() };
};

TEST_F(TreeFormSourceTest, StateMetricsFollowTheCallingContexts)
{
    ASSERT_TRUE(session->usesTreeForm());
    const std::vector<Row> rows = {
        { "f1 active, inclusive", R"("1" "1" "inclusive" source-function-subset-is-active)",
            { { 0, 0 }, { 10, 1 }, { 40, 0 } } },
        { "f1 active, exclusive", R"("1" "1" "exclusive" source-function-subset-is-active)",
            { { 0, 0 }, { 10, 1 }, { 20, 0 }, { 30, 1 }, { 40, 0 } } },
        { "calls of f1 and f2", R"("1" "2" "2" "calls" source-function-subset-call-num)",
            { { 0, 0 }, { 10, 1 }, { 20, 2 } } },
        { "leaves of f2", R"("2" "1" "leaves" source-function-subset-call-num)", { { 0, 0 }, { 30, 1 } } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(eventsOf(row.expression), row.events);
    }
}

} // namespace
