#include "query/StandardDataQuery.h"
#include "query/ContextQuery.h"
#include "query/ErrorTypeText.h"
#include "query/StateSummaryQuery.h"

#include "serialization/VersionString.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Collects the warnings a test provokes.
class WarningLog {
public:
    WarningLog()
    {
        lines().clear();
        m_previous = qInstallMessageHandler(&WarningLog::handler);
    }
    ~WarningLog() { qInstallMessageHandler(m_previous); }

    static QStringList& lines()
    {
        static QStringList collected;
        return collected;
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (type == QtWarningMsg)
            lines().append(text);
    }

    QtMessageHandler m_previous = nullptr;
};

// Stands in for the transaction manager and records the order of events.
class Tracker : public ReceiveTracker {
public:
    void recordQueryReceive(transaction_t transaction, query_t query) override
    {
        events.push_back("record " + std::to_string(transaction) + " " + std::to_string(query));
    }
    void checkIdle() override { events.push_back("idle"); }

    std::vector<std::string> events;
};

template <typename Query> class Receiver : public Query::Receiver {
public:
    explicit Receiver(Tracker* tracker) { this->setTransactionManager(tracker); }

    void receive(typename Query::Data&& data) override
    {
        received.push_back(std::move(data));
        if (tracker())
            tracker()->events.push_back("handler");
    }
    using Query::Receiver::receive;

    std::vector<typename Query::Data> received;

private:
    Tracker* tracker() const { return static_cast<Tracker*>(this->transactionManager()); }
};

BaseQueryData header(bool success, std::int32_t type = 0, std::string message = {})
{
    BaseQueryData h;
    h.success = success;
    h.type = type;
    h.message = std::move(message);
    h.queryId = 12;
    h.transactionId = 7;
    h.duration = 0.5;
    return h;
}

Ctp::StateSummary::ClientRequest summaryRequest()
{
    Ctp::StateSummary::ClientRequest request;
    request.startTime = 1.0;
    request.stopTime = 2.5;
    request.groupBy = Ctp::StateSummary::GroupBy::FunctionGroup;
    request.functionFilterId = 3;
    return request;
}

Ctp::StateSummary::ServerReply summaryReply()
{
    Ctp::StateSummary::ServerReply reply;
    reply.request = summaryRequest();
    reply.summaries[4] = Ctp::StateStatistics {};
    return reply;
}

// A reply list as a server writes it.
UniParListC replyList(UniParListC::FormatVersion version, bool success)
{
    UniParListC reply(version);
    reply.insert(Ctp::ReplyKey::Command, static_cast<std::uint32_t>(Ctp::GET_STATE_SUMMARY));
    reply.insert(Ctp::ReplyKey::Status, success ? 0u : 1u);
    reply.insert(Ctp::ReplyKey::QueryReference, 99);
    reply.insert(Ctp::ReplyKey::ServerTime, 0.5);
    reply.insert(Ctp::ReplyKey::Payload, summaryReply());
    return reply;
}

// ------------------------------------------------------------- requests

TEST(QueryRequest, CommandWithoutRecordWritesOnlyTheCommand)
{
    using CloseTraceQuery = StandardDataQuery<Ctp::CLOSE_TRACE, void, void, false>;
    const CloseTraceQuery query(nullptr);
    const UniParListC plain = query.writeRequest(false);
    EXPECT_EQ(plain.version(), UniParListC::plainVersion);
    const std::vector<char> encoded = plain.serialize();
    ASSERT_EQ(encoded.size(), 12u);
    EXPECT_EQ(encoded[10], 0x00);
    EXPECT_EQ(encoded[11], 0x08);
    EXPECT_FALSE(query.isCacheable());

    const UniParListC compressed = query.writeRequest(true);
    EXPECT_EQ(compressed.version(), UniParListC::compressedVersion);
    EXPECT_EQ(compressed.size(), 1u);
    EXPECT_NE(dynamic_cast<const CompressedMsgPack*>(&compressed.at(Ctp::RequestKey::Command)), nullptr);
}

TEST(QueryRequest, CancelCarriesItsInteger)
{
    using CancelQuery = StandardDataQuery<Ctp::CANCEL, int, void, false>;
    const UniParListC list = CancelQuery(nullptr, 41).writeRequest(false);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(dynamic_cast<const MsgPack&>(list.at(Ctp::RequestKey::Command)).as<unsigned>(), 9u);
    EXPECT_EQ(dynamic_cast<const MsgPack&>(list.at(Ctp::RequestKey::Payload)).as<int>(), 41);
}

TEST(QueryRequest, RecordReadsBackTheSameInBothVersions)
{
    const StateSummaryQuery query(nullptr, summaryRequest());
    EXPECT_TRUE(query.isCacheable());
    for (const bool compress : { false, true }) {
        const UniParListC written = query.writeRequest(compress);
        const UniParListC received(written.serialize(), 0);
        EXPECT_EQ(received.version(), compress ? UniParListC::compressedVersion : UniParListC::plainVersion);
        const MsgPack& payload = dynamic_cast<const MsgPack&>(received.at(Ctp::RequestKey::Payload));
        EXPECT_EQ(payload.object().type, msgpack::type::MAP);
        EXPECT_EQ(dynamic_cast<const CompressedMsgPack*>(&payload) != nullptr, compress);
        EXPECT_EQ(payload.as<Ctp::StateSummary::ClientRequest>(), summaryRequest());
        EXPECT_EQ(dynamic_cast<const MsgPack&>(received.at(Ctp::RequestKey::Command)).as<std::uint32_t>(), 352u);
    }
}

// --------------------------------------------------------------- replies

TEST(QueryReply, SuccessfulReplyIsDecodedAndDeliveredInsideTheGuard)
{
    for (const auto version : { UniParListC::plainVersion, UniParListC::compressedVersion }) {
        Tracker tracker;
        Receiver<StateSummaryQuery> receiver(&tracker);
        StateSummaryQuery query(&receiver, summaryRequest());
        const WarningLog log;
        // Through bytes, as over a socket.
        query.receiveReply(UniParListC(replyList(version, true).serialize(), 0), header(true));

        ASSERT_EQ(receiver.received.size(), 1u);
        const StateSummaryData& data = receiver.received.front();
        EXPECT_TRUE(data.success);
        EXPECT_EQ(data.queryId, 12);
        EXPECT_EQ(data.transactionId, 7u);
        EXPECT_EQ(data.duration, 0.5);
        EXPECT_EQ(static_cast<const Ctp::StateSummary::ServerReply&>(data), summaryReply());
        EXPECT_EQ(tracker.events, (std::vector<std::string> { "record 7 12", "handler", "idle" }));
        EXPECT_TRUE(WarningLog::lines().isEmpty());
    }
}

TEST(QueryReply, UnsuccessfulReplyIsLoggedAndDeliveredWithoutItsRecord)
{
    Tracker tracker;
    Receiver<StateSummaryQuery> receiver(&tracker);
    StateSummaryQuery query(&receiver);
    const WarningLog log;
    query.receiveReply(replyList(UniParListC::plainVersion, false), header(false, 9, "no such file"));

    ASSERT_EQ(receiver.received.size(), 1u);
    const StateSummaryData& data = receiver.received.front();
    EXPECT_FALSE(data.success);
    EXPECT_EQ(data.type, 9);
    EXPECT_EQ(data.message, "no such file");
    EXPECT_EQ(static_cast<const Ctp::StateSummary::ServerReply&>(data), Ctp::StateSummary::ServerReply {});
    EXPECT_EQ(tracker.events, (std::vector<std::string> { "record 7 12", "handler", "idle" }));
    ASSERT_EQ(WarningLog::lines().size(), 2);
    EXPECT_EQ(WarningLog::lines()[0], "Query 12 from transaction 7 returned unsuccessful!");
    EXPECT_EQ(WarningLog::lines()[1], "success : false\nerror   : File does not exist\nmessage : no such file\n");
}

struct Payload {
    std::int32_t count = -1;
    std::string name = "default";
    MSGPACK_DEFINE_MAP(count, name);
};

using PayloadQuery = StandardDataQuery<Ctp::GET_FILE_STATUS, Payload, Payload, false>;
using DownloadQuery = StandardDataQuery<Ctp::DOWNLOAD_FILE, Payload, Payload, false>;

UniParListC payloadReply(const std::function<void(MsgPack&)>& fill)
{
    UniParListC reply;
    MsgPack payload;
    fill(payload);
    reply.insert(Ctp::ReplyKey::Payload, payload);
    return reply;
}

TEST(QueryReply, UnreadableRecordIsDeliveredAsUnsuccessful)
{
    const std::vector<std::pair<std::string, UniParListC>> replies {
        { "UniParListC::at", UniParListC() },
        { "", payloadReply([](MsgPack& v) { v.setString("not a map"); }) },
        { "", payloadReply([](MsgPack& v) {
             v.store(std::map<std::string, std::string> { { "count", "seven" } });
         }) },
    };
    for (const auto& [reason, reply] : replies) {
        Tracker tracker;
        Receiver<PayloadQuery> receiver(&tracker);
        PayloadQuery query(&receiver);
        const WarningLog log;
        query.receiveReply(reply, header(true));
        ASSERT_EQ(receiver.received.size(), 1u);
        const PayloadQuery::Data& data = receiver.received.front();
        EXPECT_FALSE(data.success);
        EXPECT_EQ(data.message.rfind("The reply could not be read: " + reason, 0), 0u) << data.message;
        EXPECT_EQ(data.count, -1);
        EXPECT_EQ(data.name, "default");
        EXPECT_EQ(tracker.events, (std::vector<std::string> { "record 7 12", "handler", "idle" }));
        EXPECT_EQ(WarningLog::lines().size(), 2);
    }
}

TEST(QueryReply, MissingMembersKeepTheirDefaults)
{
    Receiver<PayloadQuery> receiver(nullptr);
    PayloadQuery query(&receiver);
    query.receiveReply(payloadReply([](MsgPack& v) {
        v.store(std::map<std::string, int> { { "count", 5 }, { "x", 1 } });
    }),
        header(true));
    ASSERT_EQ(receiver.received.size(), 1u);
    EXPECT_TRUE(receiver.received.front().success);
    EXPECT_EQ(receiver.received.front().count, 5);
    EXPECT_EQ(receiver.received.front().name, "default");
}

TEST(QueryReply, FailedDownloadsAreNotLogged)
{
    Receiver<DownloadQuery> receiver(nullptr);
    DownloadQuery query(&receiver);
    const WarningLog log;
    query.receiveReply(UniParListC(), header(false, 12, "too big"));
    ASSERT_EQ(receiver.received.size(), 1u);
    EXPECT_FALSE(receiver.received.front().success);
    EXPECT_TRUE(WarningLog::lines().isEmpty());
}

class CountingQuery : public PayloadQuery {
public:
    using PayloadQuery::PayloadQuery;
    void postProcess(Payload& reply) override { reply.count *= 10; }
};

TEST(QueryReply, PostProcessSeesTheRecordBeforeDelivery)
{
    Receiver<PayloadQuery> receiver(nullptr);
    CountingQuery query(&receiver);
    query.receiveReply(payloadReply([](MsgPack& v) { v.store(Payload { 4, "n" }); }), header(true));
    ASSERT_EQ(receiver.received.size(), 1u);
    EXPECT_EQ(receiver.received.front().count, 40);

    // Without a receiver the data is dropped quietly.
    CountingQuery orphan(nullptr);
    orphan.receiveReply(payloadReply([](MsgPack& v) { v.store(Payload { 4, "n" }); }), header(true));
}

TEST(ContextQuery, RequestHasNoRecordAndReplyIsTheWholeContext)
{
    const ContextQuery query(nullptr);
    const UniParListC request = query.writeRequest(true);
    EXPECT_EQ(request.size(), 1u);
    EXPECT_EQ(dynamic_cast<const MsgPack&>(request.at(Ctp::RequestKey::Command)).as<std::uint32_t>(), 288u);

    Stp::TraceContext context;
    context.creator = "test";
    context.clockPeriod = 1e-9;
    context.comments = { "a", "b" };
    UniParListC reply(UniParListC::compressedVersion);
    reply.insert(Ctp::ReplyKey::Payload, context);

    Receiver<ContextQuery> receiver(nullptr);
    ContextQuery answered(&receiver);
    answered.receiveReply(UniParListC(reply.serialize(), 0), header(true));
    ASSERT_EQ(receiver.received.size(), 1u);
    EXPECT_EQ(static_cast<const Stp::TraceContext&>(receiver.received.front()), context);
}

// ------------------------------------------------------------------- texts

TEST(BaseQueryData, PrintResultHasThreeLines)
{
    BaseQueryData data;
    data.success = true;
    EXPECT_EQ(data.printResult(), "success : true\nerror   : \nmessage : \n");
    data.success = false;
    data.type = 99;
    data.message = "\xC3\xA9";
    EXPECT_EQ(data.printResult(), QString::fromUtf8("success : false\nerror   : Code 99\nmessage : \xC3\xA9\n"));
}

TEST(ErrorTypeText, KnownAndUnknownTypes)
{
    EXPECT_EQ(errorTypeText(0), "");
    EXPECT_EQ(errorTypeText(16), "Command unknown");
    EXPECT_EQ(errorTypeText(18), "Exception thrown in server");
    EXPECT_EQ(errorTypeText(19), "Code 19");
    EXPECT_EQ(errorTypeText(-1), "Code -1");
}

TEST(VersionString, JoinsThePartsWithDots)
{
    EXPECT_EQ(versionToString(1, 0, 0), "1.0.0");
    EXPECT_EQ(versionToString(10, 2, 255), "10.2.255");
}

} // namespace
