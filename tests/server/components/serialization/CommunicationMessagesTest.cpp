// The records of the message and collective operation commands as a peer
// writes them: missing members keep their defaults, keys keep their sign
// and width, the statistics fold as the merges need, and values of the
// wrong kind are refused.

#include "server/components/serialization/WireBuilder.h"

#include "serialization/CollectiveMessages.h"
#include "serialization/CommunicationMessages.h"
#include "serialization/RecordRules.h"

#include <gtest/gtest.h>
#include <msgpack.hpp>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using wiretest::decodeAs;
using W = wiretest::W;

template <typename T> T roundTrip(const T& value)
{
    T back;
    serialization::decode(serialization::encode(value), back);
    return back;
}

const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(CommunicationMessages, AMessageSummaryReplyLackingATableReadsItEmpty)
{
    const auto reply = decodeAs<Ctp::MessageSummary::ServerReply>(
        W::m({ { "GroupedByType", W::m({ { "Values", W::m({ { -5, W::m({ { "Count", 3 } }) } }) } }) } }));
    EXPECT_TRUE(reply.groupedByTag.values.empty());
    EXPECT_EQ(reply.groupedByType.values.at(-5).count, 3u);
    // The entry's other members keep their defaults.
    EXPECT_EQ(reply.groupedByType.values.at(-5).duration, Ctp::ValueStatistics {});
    // A request without "MessageFilter" selects every message.
    EXPECT_TRUE(reply.request.messageFilter.senderSelection.contains(std::numeric_limits<int>::min()));
    EXPECT_TRUE(reply.request.messageFilter.receiverSelection.contains(-1));
}

TEST(CommunicationMessages, KeysKeepTheirSignAndWidth)
{
    Ctp::MessageSummary::ServerReply reply;
    reply.groupedBySize.values[std::uint64_t { 1 } << 63].addSample(1, 2, 3);
    reply.groupedBySourceCodeLocation.values[-1].addSample(1, 2, 3);
    EXPECT_EQ(roundTrip(reply), reply);

    Ctp::CommunicationMatrix::ServerReply matrix;
    matrix.matrix[{ -3, 4 }].addSample(0, 1, 8);
    matrix.locationSummary[12] = { 1, 2 };
    EXPECT_EQ(roundTrip(matrix), matrix);
}

TEST(CommunicationMessages, ASampleAndTheMergeOfStatistics)
{
    struct Row {
        const char* what;
        double start, end, bytes;
        Ctp::DataTransferStatistics expected;
    };
    const std::vector<Row> rows {
        { "one sample", 1, 3, 8, { 1, { 2, 2, 2, 1 }, { 8, 8, 8, 1 }, { 4, 4 }, { 1, 1 }, { 3, 3 } } },
        { "received before sent: duration 0, rate the size", 5, 4, 8,
            { 1, { 0, 0, 0, 1 }, { 8, 8, 8, 1 }, { 8, 8 }, { 5, 5 }, { 4, 4 } } },
        { "NaN size counts 0", 1, 2, nan, { 1, { 1, 1, 1, 1 }, { 0, 0, 0, 1 }, { 0, 0 }, { 1, 1 }, { 2, 2 } } },
    };
    for (const Row& row : rows) {
        Ctp::DataTransferStatistics statistics;
        statistics.addSample(row.start, row.end, row.bytes);
        EXPECT_EQ(statistics, row.expected) << row.what;
    }
    // Two workers report tag 5: counts and sums add, the extremes widen.
    Ctp::DataTransferStatistics a;
    a.addSample(0, 1, 10);
    a.addSample(0, 2, 10);
    Ctp::DataTransferStatistics b;
    b.addSample(0, 0.5, 10);
    b.addSample(0, 3, 10);
    a.merge(b);
    EXPECT_EQ(a.count, 4u);
    EXPECT_EQ(a.duration, (Ctp::ValueStatistics { 0.5, 3, 6.5, 4 }));
}

TEST(CommunicationMessages, SummaryTimelineRepliesFoldBinByBin)
{
    Stp::MessageSummaryTimeline::WorkerReply target;
    Stp::MessageSummaryTimeline::WorkerReply other;
    other.byTag.resize(3);
    other.byTag[1].values[7].addSample(0, 1, 1);
    target.merge(other);
    EXPECT_EQ(target.byTag, other.byTag);
    target.merge(other);
    EXPECT_EQ(target.byTag[1].values.at(7).count, 2u);
    other.byTag.resize(2);
    EXPECT_THROW(target.merge(other), std::invalid_argument);
    // A worker reply of two elements leaves the other groupings empty.
    const auto shortReply = decodeAs<Stp::MessageSummaryTimeline::WorkerReply>(W::a({ W::m(), W::a({ W::m() }) }));
    EXPECT_EQ(shortReply.bySize.size(), 1u);
    EXPECT_TRUE(shortReply.byTag.empty());
    EXPECT_EQ(roundTrip(target), target);
    EXPECT_THROW(Ctp::MessageSummaryTimeline::figureOf({}, 4), std::invalid_argument);
}

TEST(CollectiveMessages, SummaryTablesAndDetailsFoldAsTheBossNeeds)
{
    // A worker reply of one table reads with an empty second one.
    const auto reply = decodeAs<Stp::CollectiveOperationSummary::WorkerReply>(W::a({ W::a({ W::m({ { 4,
        W::a({ W::m({ { "DurationSum", 2.5 } }),
            W::a({ W::m({ { 4, W::m({ { "Ranges", W::a({ W::a({ 0, 2 }) }) } }) } }) }) }) } }) }) }));
    EXPECT_TRUE(reply.groupedByType.groups.empty());
    Stp::CollectiveOperationSummary::WorkerReply merged = reply;
    merged.merge(reply);
    const auto grouped = merged.groupedByCommunicator.toGroupedStatistics();
    // The same three operations from two workers count three times once.
    EXPECT_EQ(grouped.values.at(4), (Ctp::CollectiveOperationSummary::StatisticsData { 3, 5.0, 0, 0 }));
    EXPECT_EQ(roundTrip(merged), merged);

    Ctp::CollectiveOperationDetails::ServerReply a;
    a.addParticipant({ 1, 3, 0, 2, 10, 0, 5 });
    Ctp::CollectiveOperationDetails::ServerReply b;
    b.addParticipant({ 1, 5, 1, 2, 0, 10, 9 });
    b.selectedParticipant.location = 4;
    Ctp::CollectiveOperationDetails::ServerReply empty;
    a.merge(empty);
    a.merge(b);
    EXPECT_EQ(a.root, -2);
    EXPECT_EQ(a.participantCount, 2u);
    EXPECT_EQ(a.flags, 5u);
    EXPECT_EQ(a.selectedParticipant.location, 4);
    EXPECT_EQ(a.duration, (Ctp::ValueStatistics { 1, 2, 3, 2 }));
    empty.merge(a);
    EXPECT_EQ(empty, a);
}

TEST(CommunicationMessages, ValuesOfTheWrongKindAreRefused)
{
    const std::vector<std::pair<const char*, std::function<void()>>> rows {
        { "summary table not a map",
            [] {
                decodeAs<Ctp::MessageSummary::ServerReply>(W::m({ { "GroupedByTag", W::a() } }));
            } },
        { "negative size key",
            [] {
                decodeAs<Ctp::MessageSummary::ServerReply>(
                    W::m({ { "GroupedBySize", W::m({ { "Values", W::m({ { -1, W::m() } }) } }) } }));
            } },
        { "negative count",
            [] {
                decodeAs<Ctp::MessageSummary::ServerReply>(
                    W::m({ { "GroupedByTag", W::m({ { "Values", W::m({ { 1, W::m({ { "Count", -1 } }) } }) } }) } }));
            } },
        { "matrix key of one element",
            [] {
                decodeAs<Ctp::CommunicationMatrix::ServerReply>(W::m({ { "Matrix", W::m({ { 1, W::m() } }) } }));
            } },
        { "collective summary a map", [] { decodeAs<Stp::CollectiveOperationSummary::WorkerReply>(W::m()); } },
        { "details negative sequence",
            [] {
                decodeAs<Ctp::CollectiveOperationDetails::ClientRequest>(W::m({ { "SequenceIndex", -1 } }));
            } },
    };
    for (const auto& [what, decode] : rows)
        EXPECT_ANY_THROW(decode()) << what;
}

} // namespace
