// The compatibility rule of the capability check, its request record and
// the texts of error and warning codes.

#include "query/CapabilityQuery.h"
#include "query/ErrorTypeText.h"
#include "query/WarningTypeText.h"

#include "serialization/Envelope.h"
#include "serialization/MsgPack.h"
#include "serialization/WirePacker.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

class Keeper : public CapabilityQuery::Receiver {
public:
    void receive(CapabilityData&& data) override { kept = std::move(data); }
    std::optional<CapabilityData> kept;
};

UniParListC replyWithVersion(std::vector<std::uint8_t> version)
{
    std::vector<char> bytes;
    WireBuffer buffer(bytes);
    WirePacker packer(buffer);
    packer.pack_map(2);
    packer.pack(std::string("Version"));
    packer.pack_bin(3);
    packer.pack_bin_body(reinterpret_cast<const char*>(version.data()), 3);
    packer.pack(std::string("WorkerCount"));
    packer.pack(4);
    UniParListC reply;
    reply.get(Ctp::ReplyKey::Payload).setEncoded(bytes.data(), bytes.size());
    return reply;
}

CapabilityData answer(const UniParListC& reply, bool success, std::int32_t errorType)
{
    Keeper keeper;
    CapabilityQuery query(&keeper);
    BaseQueryData header;
    header.success = success;
    header.type = errorType;
    query.receiveReply(reply, header);
    EXPECT_TRUE(keeper.kept);
    return keeper.kept.value_or(CapabilityData {});
}

TEST(CapabilityQueryTest, ServerVersionDecides)
{
    struct Row {
        std::vector<std::uint8_t> version;
        bool compatible;
    };
    const std::vector<Row> rows { { { 10, 0, 0 }, true }, { { 9, 255, 255 }, false }, { { 11, 0, 0 }, true },
        { { 10, 0, 1 }, true }, { { 9, 12, 0 }, false } };
    for (const Row& row : rows) {
        const CapabilityData data = answer(replyWithVersion(row.version), true, 0);
        EXPECT_EQ(data.success, row.compatible) << int(row.version[0]) << "." << int(row.version[1]);
        if (!row.compatible) {
            EXPECT_EQ(data.m_checkMessage,
                QStringLiteral("Incompatible OrvaneServer version %1.%2.%3.\nThis version of Orvane requires "
                               "OrvaneServer 10.0.0 or newer.")
                    .arg(row.version[0])
                    .arg(row.version[1])
                    .arg(row.version[2]));
        }
    }
    EXPECT_EQ(answer(replyWithVersion({ 10, 8, 1 }), true, 0).workerCount, 4u);
}

TEST(CapabilityQueryTest, ErrorsAndEarlierFailuresStayUnsuccessful)
{
    const QString prefix = QStringLiteral("OrvaneServer returned an error during the compatibility check: ");
    CapabilityData data = answer(replyWithVersion({ 10, 8, 1 }), false, 17);
    EXPECT_FALSE(data.success);
    EXPECT_EQ(data.m_checkMessage, prefix + "Client is incompatible, please update.");
    EXPECT_EQ(answer(UniParListC(), false, 42).m_checkMessage, prefix + "Code 42");

    // An unsuccessful header without an error type stays unsuccessful.
    data = answer(replyWithVersion({ 10, 8, 1 }), false, 0);
    EXPECT_FALSE(data.success);
    EXPECT_EQ(data.m_checkMessage, QStringLiteral("Unknown error."));

    // Neither record nor legacy version: 0.0.0, which fails.
    data = answer(UniParListC(), true, 0);
    EXPECT_FALSE(data.success);
    EXPECT_TRUE(data.m_checkMessage.contains(QStringLiteral("version 0.0.0.")));

    // A record that does not parse leaves the defaults and fails.
    UniParListC garbled;
    garbled.insert(Ctp::ReplyKey::Payload, std::string("not a map"));
    EXPECT_FALSE(answer(garbled, true, 0).success);
}

TEST(CapabilityQueryTest, RequestCarriesAllThreeKeys)
{
    const UniParListC request = CapabilityQuery(nullptr).writeRequest(false);
    EXPECT_EQ(request.find<std::uint32_t>(Ctp::RequestKey::Command), 6u);
    const msgpack::object& record = dynamic_cast<const MsgPack&>(request.at(Ctp::RequestKey::Payload)).object();
    ASSERT_EQ(record.type, msgpack::type::MAP);
    ASSERT_EQ(record.via.map.size, 3u);
    const auto& features = record.via.map.ptr[2];
    EXPECT_EQ(features.key.as<std::string>(), "Features");
    EXPECT_EQ(features.val.type, msgpack::type::ARRAY);
    EXPECT_EQ(features.val.via.array.size, 0u);
    const auto& version = record.via.map.ptr[0].val;
    ASSERT_EQ(version.type, msgpack::type::BIN);
    EXPECT_EQ(std::string(version.via.bin.ptr, version.via.bin.size), std::string("\x0a\x08\x01", 3));
}

TEST(CapabilityQueryTest, CodeTexts)
{
    EXPECT_EQ(warningTypeText(0), QString());
    EXPECT_EQ(errorTypeText(0), QString());
    EXPECT_EQ(warningTypeText(17), QStringLiteral("Code 17"));
    EXPECT_EQ(errorTypeText(19), QStringLiteral("Code 19"));
    EXPECT_EQ(warningTypeText(-3), QStringLiteral("Code -3"));
    EXPECT_EQ(warningTypeText(16), QStringLiteral("Unknown records in trace file. Please update Orvane"));
    EXPECT_EQ(warningTypeText(3), QStringLiteral("Record order corrupted"));
}

} // namespace
