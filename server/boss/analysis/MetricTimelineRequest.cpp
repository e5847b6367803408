#include "boss/analysis/MetricTimelineRequest.h"

#include "boss/analysis/AnalysisLimits.h"
#include "boss/analysis/AnalysisRequestRegistration.h"
#include "boss/analysis/MetricRequests.h"
#include "boss/merge/MetricTimelineMerge.h"

#include "rpc/Channel.h"
#include "serialization/CtpError.h"
#include "serialization/Envelope.h"
#include "serialization/MsgPack.h"
#include "worker/queries/MetricQueries.h"
#include "worker/signals/MetricExpressionParser.h"

#include <chrono>
#include <exception>
#include <future>
#include <stdexcept>
#include <string>
#include <tuple>
#include <typeinfo>
#include <unordered_set>
#include <utility>

namespace Boss {

namespace {

// Asks the workers for linear interpolation between the samples of an
// aggregate's subexpression.
const std::string linearInterpolationSuffix = " \"linear\" ipol";

// An aggregate over a one-column row is sampled at this many columns, so
// that the entity's series sees the metric's course within the window.
constexpr std::uint32_t singleColumnAggregateWidth = 1000;

template <typename Request> Request decodePayload(const UniParListC& list, std::uint32_t command)
{
    const UniParInterface& payload = list.at(Ctp::RequestKey::Payload);
    try {
        return dynamic_cast<const MsgPack&>(payload).as<Request>();
    } catch (const std::bad_cast&) {
        // msgpack's type errors are bad_casts too.
        throw Ctp::Error(Ctp::Error::ServerException,
            "The payload of request " + std::to_string(command)
                + " is not a map of the expected keys and value types.");
    }
}

template <typename T> bool isReady(const intercom::CallFuture<T>& future)
{
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

CompressedSet<int> knownIdsOf(const Stp::TraceContext& context)
{
    std::vector<int> ids;
    ids.reserve(context.locations.locations.size() + context.locationGroups.groups.size());
    for (const auto& [id, location] : context.locations.locations)
        ids.push_back(id);
    for (const auto& [id, group] : context.locationGroups.groups)
        ids.push_back(id);
    return CompressedSet<int>::fromValues(std::move(ids));
}

} // namespace

namespace Analysis {

std::vector<std::int32_t> collectMemberIds(const Stp::TraceContext& context, std::int32_t id)
{
    std::vector<std::int32_t> result;
    std::unordered_set<std::int32_t> seen { id };
    std::vector<std::int32_t> stack { id };
    while (!stack.empty()) {
        const std::int32_t current = stack.back();
        stack.pop_back();
        result.push_back(current);
        const auto group = context.locationGroups.groups.find(current);
        if (group == context.locationGroups.groups.end())
            continue;
        for (const Ctp::Context::IdList* list : { &group->second.members, &group->second.subGroups }) {
            for (const std::int32_t member : *list) {
                if (seen.insert(member).second)
                    stack.push_back(member);
            }
        }
    }
    return result;
}

void insertGroupTimelines(Stp::MetricTimeline::WorkerReply& reply, const std::vector<std::int32_t>& groups,
    Ctp::MetricTimeline::Timeline&& timeline)
{
    if (groups.empty())
        return;
    for (const std::int32_t group : groups) {
        if (reply.timelines.contains(group))
            throw std::invalid_argument("A timeline for one of the groups already exists!");
    }
    for (std::size_t i = 1; i < groups.size(); ++i)
        reply.timelines.emplace(groups[i], timeline);
    reply.timelines.emplace(groups[0], std::move(timeline));
}

} // namespace Analysis

MetricTimelineRequest::MetricTimelineRequest(SessionInterface& session, const UniParListC& request)
    : MetricTimelineRequest(session, request, false)
{
}

MetricTimelineRequest::MetricTimelineRequest(SessionInterface& session, const UniParListC& request, bool reduced)
    : RequestHandler(request)
    , m_session(session)
    , m_workerCall(session.m_rpc.getCollectiveImpl<std::future<WorkerReply>, Stp::MetricTimeline::BossRequest>(
          intercom::Channel::DOWN, intercom::Priority::Low, Worker::getMetricTimelineFunction, &mergeWorkerReplies,
          std::tuple<Stp::MetricTimeline::BossRequest> {}))
{
    if (reduced) {
        m_reducedRequest = decodePayload<Ctp::ReducedMetricTimeline::ClientRequest>(request, command());
        Analysis::checkReducedMetricTimelineRequest(*m_reducedRequest);
        m_request = m_reducedRequest->metricTimeline;
    } else {
        m_request = decodePayload<Ctp::MetricTimeline::ClientRequest>(request, command());
        Analysis::checkMetricTimelineRequest(m_request);
    }
    if (m_session.m_traceOpen)
        m_knownIds = knownIdsOf(m_session.m_context);
}

MetricTimelineRequest::~MetricTimelineRequest() = default;

MetricTimelineRequest::WorkerReply MetricTimelineRequest::mergeWorkerReplies(
    WorkerReply accumulated, WorkerReply next, unsigned)
{
    Merge::merge(accumulated, std::move(next));
    return accumulated;
}

void MetricTimelineRequest::execute()
{
    if (!m_session.m_traceOpen)
        return;
    if (!m_workerCall)
        throw std::bad_function_call();
    Stp::MetricTimeline::BossRequest request;
    request.request = m_request;
    request.withSampleDetails = true;
    request.markLocations = true;
    const MetricExpressionParser::AggregateParseResult parsed
        = MetricExpressionParser::parseWithAggregates(m_request.metricExpression);
    if (parsed.aggregates.empty())
        m_future = m_workerCall(std::move(request));
    else
        startAggregates(std::move(request), parsed);
}

void MetricTimelineRequest::startAggregates(
    Stp::MetricTimeline::BossRequest request, const MetricExpressionParser::AggregateParseResult& parsed)
{
    if (parsed.aggregates.size() > maxAggregates) {
        throw Ctp::Error(Ctp::Error::InvalidArgument,
            "The metric expression has more than " + std::to_string(maxAggregates) + " aggregate operations");
    }
    m_aggregateMode = true;
    // Every member of a requested row becomes a row of its own, holding the
    // selected locations under it.
    auto& groups = request.request.timeline.locationGroups;
    groups.clear();
    m_entityGroups.clear();
    for (const auto& [group, locations] : m_request.timeline.locationGroups) {
        for (const int member : CompressedSet<int>::intersection(locations, m_knownIds).expand()) {
            m_entityGroups[member].push_back(group);
            if (groups.contains(member))
                continue;
            CompressedSet<int> under
                = CompressedSet<int>::fromValues(Analysis::collectMemberIds(m_session.m_context, member));
            under.intersect(m_request.locationSelection);
            if (!under.isEmpty())
                groups.emplace(member, std::move(under));
        }
    }
    request.withSampleDetails = true;
    request.markLocations = false;
    if (request.request.timeline.timelineWidth == 1)
        request.request.timeline.timelineWidth = singleColumnAggregateWidth;
    Analysis::checkPixelCells(request.request.timeline);

    for (const auto& [id, aggregate] : parsed.aggregates) {
        const std::string& expression = aggregate.expression;
        request.request.metricExpression
            = expression.ends_with(linearInterpolationSuffix) ? expression : expression + linearInterpolationSuffix;
        Aggregate& entry = m_aggregates[id];
        entry.reduction = aggregate.reduction;
        entry.future = m_workerCall(request);
    }
    m_aggregatedExpression = parsed.expression;
}

bool MetricTimelineRequest::collectAggregates()
{
    bool pending = false;
    for (auto& [id, aggregate] : m_aggregates) {
        if (!aggregate.future.valid())
            continue;
        if (!isReady(aggregate.future)) {
            pending = true;
            continue;
        }
        aggregate.reply = aggregate.future.get();
    }
    return !pending;
}

void MetricTimelineRequest::startEntityStage()
{
    m_entityStageStarted = true;
    const std::uint32_t width = m_request.timeline.timelineWidth;
    const std::uint32_t aggregateWidth = width == 1 ? singleColumnAggregateWidth : width;
    for (auto& [id, aggregate] : m_aggregates) {
        Merge::checkCoversWidth(aggregate.reply, aggregateWidth);
        for (auto& [row, timeline] : aggregate.reply.timelines) {
            if (timeline.positions.empty())
                continue;
            timeline.pixels = Ctp::MetricTimeline::combineValueCounts(timeline.pixels, timeline.positions);
            timeline.positions.clear();
        }
    }

    m_entityRequest.request = m_request;
    m_entityRequest.request.metricExpression = m_aggregatedExpression;
    m_entityRequest.withSampleDetails = !m_reducedRequest;
    m_entityRequest.markLocations = !m_reducedRequest;

    CompressedSet<int> entities;
    for (const auto& [group, locations] : m_request.timeline.locationGroups)
        entities.insert(locations);
    entities.intersect(m_knownIds);
    const std::vector<int> ascending = entities.expand();
    m_waitingEntities.assign(ascending.begin(), ascending.end());
    startEntityCalls();
}

std::vector<std::pair<double, double>> MetricTimelineRequest::seriesOf(
    const Aggregate& aggregate, std::int32_t entity) const
{
    std::vector<std::pair<double, double>> series;
    const auto found = aggregate.reply.timelines.find(entity);
    if (found == aggregate.reply.timelines.end())
        return series;
    const std::vector<Ctp::MetricTimeline::Pixel>& pixels = found->second.pixels;
    const double start = m_request.timeline.startTime;
    const double step = (m_request.timeline.stopTime - start) / static_cast<double>(pixels.size());
    series.reserve(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        series.emplace_back(start + static_cast<double>(i) * step,
            Ctp::ReducedMetricTimeline::reduce(pixels[i].is, aggregate.reduction));
    }
    return series;
}

void MetricTimelineRequest::startEntityCalls()
{
    while (m_entityFutures.size() < maxEntityCallsInFlight && !m_waitingEntities.empty()) {
        const std::int32_t entity = m_waitingEntities.front();
        m_waitingEntities.pop_front();
        // An entity without a value of every aggregate contributes nothing.
        bool complete = true;
        for (const auto& [id, aggregate] : m_aggregates) {
            std::vector<std::pair<double, double>> series = seriesOf(aggregate, entity);
            if (series.empty()) {
                complete = false;
                break;
            }
            m_entityRequest.subexpressionTimelines[id] = std::move(series);
        }
        if (!complete)
            continue;
        m_entityRequest.request.timeline.locationGroups.clear();
        m_entityRequest.request.timeline.locationGroups.emplace(entity, CompressedSet<int>::fromValues({ entity }));
        m_entityFutures.emplace(entity, m_workerCall(m_entityRequest));
    }
}

bool MetricTimelineRequest::collectEntities()
{
    for (auto it = m_entityFutures.begin(); it != m_entityFutures.end();) {
        if (!isReady(it->second)) {
            ++it;
            continue;
        }
        WorkerReply reply = it->second.get();
        it = m_entityFutures.erase(it);
        Merge::checkCoversWidth(reply, m_request.timeline.timelineWidth);
        for (auto& [key, timeline] : reply.timelines) {
            const auto groups = m_entityGroups.find(key);
            if (groups == m_entityGroups.end()) {
                throw std::logic_error(
                    "Got reply for aggregation metric for unknown location " + std::to_string(key) + "!");
            }
            WorkerReply placed;
            Analysis::insertGroupTimelines(placed, groups->second, std::move(timeline));
            Merge::merge(m_reply, std::move(placed));
        }
    }
    startEntityCalls();
    return m_entityFutures.empty() && m_waitingEntities.empty();
}

std::optional<RequestHandler::Replies> MetricTimelineRequest::aggregateReplies()
{
    // The stages' outcome goes the single stage's way: as a ready future,
    // whose failure becomes the one error reply.
    std::promise<WorkerReply> outcome;
    try {
        if (!m_entityStageStarted) {
            if (!collectAggregates())
                return std::nullopt;
            startEntityStage();
        }
        if (!collectEntities())
            return std::nullopt;
        // Also when no entity had a value of every aggregate: an empty reply.
        outcome.set_value(std::exchange(m_reply, WorkerReply {}));
    } catch (...) {
        outcome.set_exception(std::current_exception());
    }
    std::future<WorkerReply> done = outcome.get_future();
    return collectReply(done, [this](WorkerReply merged) { return buildReplies(std::move(merged)); });
}

std::optional<RequestHandler::Replies> MetricTimelineRequest::takeReplies()
{
    if (m_aggregateMode)
        return aggregateReplies();
    return collectReply(m_future, [this](WorkerReply merged) { return buildReplies(std::move(merged)); });
}

RequestHandler::Replies MetricTimelineRequest::buildReplies(WorkerReply&& merged)
{
    Merge::checkCoversWidth(merged, m_request.timeline.timelineWidth);
    UniParListC reply = makeReply();
    if (m_reducedRequest) {
        reply.insert(Ctp::ReplyKey::Payload, Merge::reduceTimelines(std::move(merged), *m_reducedRequest));
    } else {
        reply.insert(Ctp::ReplyKey::Payload,
            Merge::toServerReply(std::move(merged), Ctp::MetricTimeline::ClientRequest(m_request)));
    }
    writeReplyHeader(reply);
    Replies replies;
    replies.push_back(std::move(reply));
    return replies;
}

ReducedMetricTimelineRequest::ReducedMetricTimelineRequest(SessionInterface& session, const UniParListC& request)
    : MetricTimelineRequest(session, request, true)
{
}

void registerMetricTimelineRequests(RequestHandlerFactory::Registry& registry)
{
    RequestHandlerFactory::add<MetricTimelineRequest>(registry, Ctp::GET_METRIC_TIMELINE);
    RequestHandlerFactory::add<ReducedMetricTimelineRequest>(registry, Ctp::GET_REDUCED_METRIC_TIMELINE);
}

} // namespace Boss
