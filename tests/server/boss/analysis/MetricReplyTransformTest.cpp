// The reply transforms of the metric worker functions' result types: a
// worker function registered with a transform R -> R has its packed result
// passed through it before the reply goes back; without one the reply goes
// back as packed. Checked on the callbacks alone and through the
// in-process RPC between a boss and its workers.

#include "server/worker/WorkerTreeTestSupport.h"

#include "rpc/Callback.h"
#include "rpc/RpcRegistry.h"
#include "serialization/MetricMessages.h"
#include "serialization/MsgPack.h"

#include <gtest/gtest.h>
#include <msgpack.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace {

using intercom::Channel;
using intercom::Priority;
using intercom::RpcRegistry;
using intercom::meta::makeCallback;

Stp::MetricTimeline::WorkerReply sampleOf(const Stp::MetricTimeline::WorkerReply*)
{
    Stp::MetricTimeline::WorkerReply reply;
    reply.request.timeline.timelineWidth = 2;
    reply.request.metricExpression = "\"1\" \"stairstep\" source-counter";
    Ctp::MetricTimeline::Timeline row;
    row.pixels.resize(1);
    row.pixels[0].is = { 1.0, 2.0, 3.0, 2 };
    row.positions = { 2 };
    row.previousSample = { 0.5, 7.0 };
    reply.timelines[3] = row;
    return reply;
}

Stp::MetricHistogram::WorkerReply sampleOf(const Stp::MetricHistogram::WorkerReply*)
{
    Stp::MetricHistogram::WorkerReply reply;
    reply.request.binCount = 3;
    reply.frequencies = { 0, 5, 2 };
    return reply;
}

// The change a test transform makes, seen in the reply.
void mark(Stp::MetricTimeline::WorkerReply& reply)
{
    reply.timelines[3].properties = 42;
}

void mark(Stp::MetricHistogram::WorkerReply& reply)
{
    reply.frequencies.push_back(42);
}

template <typename R> R sample()
{
    return sampleOf(static_cast<const R*>(nullptr));
}

template <typename R> R marked(R value)
{
    mark(value);
    return value;
}

template <typename T> MsgPack packed(const T& value)
{
    MsgPack result;
    result.store(value);
    return result;
}

template <typename R> class MetricReplyTransform : public testing::Test {
};

using ResultTypes = testing::Types<Stp::MetricTimeline::WorkerReply, Stp::MetricHistogram::WorkerReply>;
TYPED_TEST_SUITE(MetricReplyTransform, ResultTypes);

TYPED_TEST(MetricReplyTransform, CallbackReadsItsArgumentInBothForms)
{
    using R = TypeParam;
    int calls = 0;
    auto transform = makeCallback(std::function<R(R)>([&calls](R value) {
        ++calls;
        return marked(std::move(value));
    }));

    // Argument-list form: [r] and [r, x] read r; [] gives a default R.
    EXPECT_EQ(transform->invokePacked(packed(std::make_tuple(sample<R>()))).template as<R>(), marked(sample<R>()));
    EXPECT_EQ(transform->invokePacked(packed(std::make_tuple(sample<R>(), 7))).template as<R>(), marked(sample<R>()));
    EXPECT_EQ(transform->invokePacked(packed(std::vector<int> {})).template as<R>(), marked(R {}));
    // Value form: the packed result itself.
    EXPECT_EQ(transform->invoke(packed(sample<R>())).template as<R>(), marked(sample<R>()));
    EXPECT_EQ(calls, 4);

    // A map where the argument list belongs, or an array where the record's
    // map belongs: nothing is called.
    EXPECT_THROW(transform->invokePacked(packed(sample<R>())), msgpack::type_error);
    EXPECT_THROW(transform->invoke(packed(std::vector<int> { 1 })), msgpack::type_error);
    EXPECT_EQ(calls, 4);

    // The identity gives the value back unchanged.
    auto identity = makeCallback(std::function<R(R)>([](R value) { return value; }));
    const MsgPack once = identity->invokePacked(packed(std::make_tuple(sample<R>())));
    EXPECT_EQ(identity->invoke(once).template as<R>(), sample<R>());
}

TEST(MetricReplyTransform, HashesDifferBetweenResultTypes)
{
    using Timeline = Stp::MetricTimeline::WorkerReply;
    using Histogram = Stp::MetricHistogram::WorkerReply;
    const auto timeline = makeCallback(std::function<Timeline(Timeline)>([](Timeline v) { return v; }));
    const auto histogram = makeCallback(std::function<Histogram(Histogram)>([](Histogram v) { return v; }));
    EXPECT_NE(timeline->typeHash(), histogram->typeHash());
    EXPECT_EQ(timeline->typeHash(), typeid(std::function<Timeline(Timeline)>).hash_code());
}

constexpr const char* plainFunction = "test::metricReplyPlain";
constexpr const char* transformedFunction = "test::metricReplyTransformed";

// Each worker answers the sample; one function through a transform.
template <typename R> void registerSamples(RpcRegistry& registry, Worker::SessionManager&)
{
    registry.registerFunction(plainFunction, [](std::uint64_t) { return sample<R>(); });
    registry.registerFunction(
        transformedFunction, [](std::uint64_t) { return sample<R>(); },
        std::function<R(R)>([](R value) { return marked(std::move(value)); }));
}

TYPED_TEST(MetricReplyTransform, WorkersSendTheTransformedResultOnlyWhereOneIsRegistered)
{
    using R = TypeParam;
    for (const std::uint32_t workers : { 1u, 2u }) {
        workertreetest::runSessionTree(workers, registerSamples<R>, [&](RpcRegistry& boss) {
            // Every worker answers alike: keep the last reply.
            const auto last = [](R, R next, unsigned) { return next; };
            const R plain = boss.getCollective<R(std::uint64_t)>(Channel::DOWN, Priority::Low, plainFunction, last)(1);
            EXPECT_EQ(plain, sample<R>());
            const R transformed
                = boss.getCollective<R(std::uint64_t)>(Channel::DOWN, Priority::Low, transformedFunction, last)(1);
            EXPECT_EQ(transformed, marked(sample<R>()));
        });
    }
}

} // namespace
