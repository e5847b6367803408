// The capability exchange over the internal server: what a client of each
// version is told, what the session keeps of its features, and how a
// malformed request is answered.

#include "ControlTestSupport.h"

#include "boss/requests/RequestHandler.h"
#include "boss/requests/RequestHandlerFactory.h"
#include "boss/requests/SessionInterface.h"

#include "boss/control/CapabilityRequest.h"

#include "serialization/WirePacker.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace controltest;

// Echoes the features the session keeps from the client's last capability
// request, as an array under key 0x20001.
constexpr std::uint32_t TestFeatures = 60110;

class FeaturesRequest : public Boss::RequestHandler {
public:
    FeaturesRequest(Boss::SessionInterface& session, const UniParListC& request)
        : RequestHandler(request)
        , m_session(session)
    {
    }
    void execute() override { }
    std::optional<Replies> takeReplies() override
    {
        UniParListC reply = makeReply();
        writeReplyHeader(reply);
        reply.insert(Ctp::ReplyKey::Payload,
            std::vector<int>(m_session.m_clientFeatures.begin(), m_session.m_clientFeatures.end()));
        Replies replies;
        replies.push_back(std::move(reply));
        return replies;
    }

private:
    Boss::SessionInterface& m_session;
};

const bool featuresRegistered
    = Boss::RequestHandlerFactory::registerRequest<FeaturesRequest>(static_cast<Ctp::Command>(TestFeatures));

// How a row writes the client's record.
struct Record {
    // Each entry: key, then either bytes (written as bin) or integers (array).
    std::vector<std::tuple<std::string, std::vector<std::uint8_t>>> versions;
    std::optional<std::vector<std::int64_t>> features;
};

std::vector<char> encode(const Record& record)
{
    std::vector<char> bytes;
    WireBuffer buffer(bytes);
    WirePacker packer(buffer);
    packer.pack_map(static_cast<std::uint32_t>(record.versions.size() + (record.features ? 1 : 0)));
    for (const auto& [key, version] : record.versions) {
        packer.pack(key);
        packer.pack_bin(static_cast<std::uint32_t>(version.size()));
        packer.pack_bin_body(reinterpret_cast<const char*>(version.data()), static_cast<std::uint32_t>(version.size()));
    }
    if (record.features) {
        packer.pack(std::string("Features"));
        packer.pack(*record.features);
    }
    return bytes;
}

struct Row {
    std::string name;
    std::optional<Record> record;
    std::optional<std::vector<int>> legacyVersion;
    bool compressed = false;
    // Expected outcome.
    bool malformed = false;
    bool compatible = true;
    std::string warnedVersion;
    // The features the session keeps; nullopt: the earlier ones stay.
    std::optional<std::set<int>> features;
};

UniParListC capabilityRequest(const Row& row, std::int32_t queryRef)
{
    UniParListC list(row.compressed ? UniParListC::compressedVersion : UniParListC::plainVersion);
    list.insert(Ctp::RequestKey::Command, static_cast<unsigned>(Ctp::GET_CAPABILITIES));
    list.insert(Ctp::RequestKey::QueryReference, queryRef);
    if (row.record) {
        const std::vector<char> bytes = encode(*row.record);
        list.get(Ctp::RequestKey::Payload).setEncoded(bytes.data(), bytes.size());
    }
    if (row.legacyVersion)
        list.insert(Boss::CapabilityRequest::legacyVersionKey, *row.legacyVersion);
    // The current client also sends this, and the server ignores it.
    list.insert(109, std::vector<int> {});
    return list;
}

Record versionRecord(std::vector<std::uint8_t> version, std::optional<std::vector<std::int64_t>> features = {})
{
    return Record { { { "Version", std::move(version) } }, std::move(features) };
}

const std::vector<Row> rows = {
    { "equal to the required version", versionRecord({ 10, 0, 0 }, std::vector<std::int64_t> { 3, 1, 3 }), {}, false,
        false, true, "", std::set<int> { 1, 3 } },
    { "newer major", versionRecord({ 11, 0, 0 }), {}, false, false, true, "", std::set<int> {} },
    { "same as the server", versionRecord({ 10, 8, 1 }), {}, true, false, true, "", std::set<int> {} },
    { "just below the required version", versionRecord({ 9, 255, 255 }, std::vector<std::int64_t> { 2 }), {}, false,
        false, false, "9.255.255", std::set<int> { 2 } },
    { "old form only", {}, std::vector<int> { 10, 8, 1 }, false, false, false, "10.8.1", std::nullopt },
    { "old form, short", {}, std::vector<int> { 11 }, false, false, false, "11.0.0", std::nullopt },
    { "no version at all", {}, {}, false, false, false, "0.0.0", std::nullopt },
    { "two-byte version", versionRecord({ 10, 9 }), {}, false, false, true, "", std::set<int> {} },
    { "record without Version", Record { { { "RequiredVersion", { 10, 0, 0 } } }, std::vector<std::int64_t> { 5 } }, {},
        false, false, false, "0.0.0", std::set<int> { 5 } },
    { "four-byte version", versionRecord({ 10, 0, 0, 0 }, std::vector<std::int64_t> { 6 }), {}, false, true, false, "",
        std::nullopt },
    { "feature above 65535", versionRecord({ 10, 8, 1 }, std::vector<std::int64_t> { 70000 }), {}, false, true, false,
        "", std::nullopt },
    { "negative feature", versionRecord({ 10, 8, 1 }, std::vector<std::int64_t> { -1 }), {}, true, true, false, "",
        std::nullopt },
};

std::set<int> sessionFeatures(Client& client, std::int32_t queryRef)
{
    EXPECT_EQ(client.send(request(TestFeatures, queryRef)), ServiceApiC::Success);
    std::optional<UniParListC> reply = replyTo(client, queryRef);
    if (!reply)
        return {};
    const MsgPack* value = servertest::valueAt(*reply, Ctp::ReplyKey::Payload);
    const auto features = value->as<std::vector<int>>();
    return { features.begin(), features.end() };
}

class CapabilityRequestTest : public testing::TestWithParam<std::uint32_t> { };

TEST_P(CapabilityRequestTest, AnswersEveryClientVersion)
{
    const std::uint32_t workers = GetParam();
    RealServer server(workers);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Client client;
        ASSERT_TRUE(client.connect());
        // Features from an earlier exchange, which a failed or old-form
        // request must leave as they are.
        Row earlier { "earlier", versionRecord({ 10, 8, 1 }, std::vector<std::int64_t> { 42 }) };
        ASSERT_EQ(client.send(capabilityRequest(earlier, 1)), ServiceApiC::Success);
        ASSERT_TRUE(replyTo(client, 1));

        testing::internal::CaptureStderr();
        ASSERT_EQ(client.send(capabilityRequest(row, 2)), ServiceApiC::Success);
        std::optional<UniParListC> reply = replyTo(client, 2);
        const std::string diagnostics = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(reply);
        EXPECT_EQ(intAt(*reply, Ctp::ReplyKey::Command), Ctp::GET_CAPABILITIES);
        EXPECT_TRUE(servertest::valueAt(*reply, Ctp::ReplyKey::ServerTime));
        EXPECT_EQ(reply->version(), row.compressed ? UniParListC::compressedVersion : UniParListC::plainVersion);

        if (row.malformed) {
            EXPECT_TRUE(isError(*reply));
            EXPECT_EQ(intAt(*reply, Ctp::ReplyKey::ErrorCode), Ctp::Error::ServerException);
            EXPECT_FALSE(payloadOf(*reply));
        } else {
            std::optional<Payload> payload = payloadOf(*reply);
            ASSERT_TRUE(payload);
            const msgpack::object& map = payload->object();
            ASSERT_EQ(map.type, msgpack::type::MAP);
            EXPECT_EQ(
                mapKeys(map), (std::vector<std::string> { "Version", "RequiredVersion", "WorkerCount", "Features" }));
            EXPECT_EQ(mapValue(map, "Version")->type, msgpack::type::BIN);
            EXPECT_EQ(mapValue(map, "Version")->as<std::vector<char>>(), (std::vector<char> { 10, 8, 1 }));
            EXPECT_EQ(mapValue(map, "RequiredVersion")->as<std::vector<char>>(), (std::vector<char> { 10, 0, 0 }));
            EXPECT_EQ(mapValue(map, "WorkerCount")->as<std::uint64_t>(), workers);
            EXPECT_EQ(mapValue(map, "Features")->as<std::vector<int>>(), (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7 }));
            if (row.compatible) {
                EXPECT_FALSE(isError(*reply));
                EXPECT_FALSE(servertest::valueAt(*reply, Ctp::ReplyKey::ErrorCode));
                EXPECT_EQ(diagnostics.find("[Warning]"), std::string::npos) << diagnostics;
            } else {
                EXPECT_TRUE(isError(*reply));
                EXPECT_EQ(intAt(*reply, Ctp::ReplyKey::ErrorCode), Ctp::Error::ClientIncompatible);
                EXPECT_EQ(textAt(*reply, Ctp::ReplyKey::ErrorMessage), "");
                const std::string warning = "\n[Warning] An incompatible Orvane version " + row.warnedVersion
                    + " is trying to connect.\nThis version of OrvaneServer requires Orvane 10.0.0 or newer.\n";
                EXPECT_NE(diagnostics.find(warning), std::string::npos) << diagnostics;
            }
        }
        EXPECT_EQ(sessionFeatures(client, 3), row.features.value_or(std::set<int> { 42 }));
    }
    Client last;
    ASSERT_TRUE(last.connect());
    EXPECT_TRUE(shutDown(last));
    EXPECT_TRUE(server.finishedWithin(5s));
}

INSTANTIATE_TEST_SUITE_P(Workers, CapabilityRequestTest, testing::Values(1u, 2u, 4u));

} // namespace
