#pragma once

// The metric timeline (481) and the reduced metric timeline (482).
//
// Without aggregate operations in the expression the workers sample it per
// row over the window's pixel columns in one collective call, and the boss
// merges their rows pixel by pixel.
//
// An aggregate operation ("aggregate" with a reduction and a subexpression)
// reduces its subexpression over all locations under one member of a
// requested row, which no worker can do alone. Then the request runs in two
// stages: one call per aggregate computes the subexpression for every
// member of the rows; once all are in, one call per member entity evaluates
// the rewritten expression for that entity alone, the aggregates given as
// series of one reduced value per column. Each entity's timeline is merged
// into every requested row that contains it.
//
// Every failure, in either stage, ends the request with one error reply.

#include "boss/requests/RequestHandler.h"
#include "boss/requests/SessionInterface.h"

#include "serialization/MetricMessages.h"
#include "utils/CompressedSet.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace MetricExpressionParser {
struct AggregateParseResult;
}

namespace Boss {

class MetricTimelineRequest : public RequestHandler {
public:
    // Entity calls running at once; the others wait their turn.
    static constexpr std::size_t maxEntityCallsInFlight = 8;
    // Aggregate operations of one expression: each is a call of its own, all
    // running at once.
    static constexpr std::size_t maxAggregates = 16;

    MetricTimelineRequest(SessionInterface& session, const UniParListC& request);
    ~MetricTimelineRequest() override;

    void execute() override;
    std::optional<Replies> takeReplies() override;

protected:
    // reduced: the payload is a reduced metric timeline request (482).
    MetricTimelineRequest(SessionInterface& session, const UniParListC& request, bool reduced);

private:
    using WorkerReply = Stp::MetricTimeline::WorkerReply;
    using Future = intercom::CallFuture<WorkerReply>;

    struct Aggregate {
        Future future;
        WorkerReply reply;
        std::uint32_t reduction = 0;
    };

    static WorkerReply mergeWorkerReplies(WorkerReply accumulated, WorkerReply next, unsigned);

    void startAggregates(
        Stp::MetricTimeline::BossRequest request, const MetricExpressionParser::AggregateParseResult& parsed);
    // False while an aggregate call runs; a failed call throws.
    bool collectAggregates();
    void startEntityStage();
    void startEntityCalls();
    // False while an entity call runs or waits; a failed call throws.
    bool collectEntities();
    std::vector<std::pair<double, double>> seriesOf(const Aggregate& aggregate, std::int32_t entity) const;
    std::optional<Replies> aggregateReplies();
    Replies buildReplies(WorkerReply&& merged);

    SessionInterface& m_session;
    std::function<Future(Stp::MetricTimeline::BossRequest)> m_workerCall;
    std::optional<Ctp::ReducedMetricTimeline::ClientRequest> m_reducedRequest;
    Ctp::MetricTimeline::ClientRequest m_request;
    // Every location and location group id of the trace.
    CompressedSet<int> m_knownIds;
    Future m_future;

    // Aggregate mode.
    bool m_aggregateMode = false;
    bool m_entityStageStarted = false;
    std::string m_aggregatedExpression;
    std::map<std::int32_t, Aggregate> m_aggregates;
    // Member id to the requested rows that contain it.
    std::unordered_map<std::int32_t, std::vector<std::int32_t>> m_entityGroups;
    Stp::MetricTimeline::BossRequest m_entityRequest;
    std::deque<std::int32_t> m_waitingEntities;
    std::map<std::int32_t, Future> m_entityFutures;
    WorkerReply m_reply;
};

class ReducedMetricTimelineRequest : public MetricTimelineRequest {
public:
    ReducedMetricTimelineRequest(SessionInterface& session, const UniParListC& request);
};

namespace Analysis {

// The ids under id in the trace's location group tree, id included; each
// at most once, whatever cycles the trace's definitions hold.
std::vector<std::int32_t> collectMemberIds(const Stp::TraceContext& context, std::int32_t id);

// Puts timeline under every group key (groups empty: nothing).
// std::invalid_argument "A timeline for one of the groups already exists!"
// when reply has one of the keys already.
void insertGroupTimelines(Stp::MetricTimeline::WorkerReply& reply, const std::vector<std::int32_t>& groups,
    Ctp::MetricTimeline::Timeline&& timeline);

} // namespace Analysis

} // namespace Boss
