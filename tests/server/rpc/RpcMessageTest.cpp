#include "rpc/Callback.h"
#include "rpc/RpcRequest.h"
#include "rpc/RpcResponse.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

using intercom::Channel;
using intercom::ErrorInfo;
using intercom::Priority;
using intercom::RpcRequest;
using intercom::RpcResponse;

namespace {

template <typename T> MsgPack packed(const T& value)
{
    MsgPack result;
    result.store(value);
    return result;
}

const MsgPack& valueAt(const UniParListC& list, int key)
{
    return dynamic_cast<const MsgPack&>(list.at(key));
}

RpcRequest openSessionRequest()
{
    return RpcRequest(Channel::DOWN, Priority::High, "worker::openSession", 7, 0, RpcRequest::Mode::PointToPoint,
        intercom::meta::packArguments(3));
}

// A received message whose header is the given value.
template <typename Header> network::Message received(int type, const Header& header, std::uint32_t source = 0)
{
    network::Message message { source, UniParListC(UniParListC::plainVersion) };
    message.payload.insert(0x1000, type);
    message.payload.insert(0x1001, packed(header));
    message.payload.insert(type == 0 ? 0x1002 : 0x1003, MsgPack());
    return message;
}

} // namespace

TEST(RpcRequestWire, SerialisesHeaderArgumentsAndType)
{
    const UniParListC list = openSessionRequest().serialize();
    EXPECT_EQ(list.version(), UniParListC::plainVersion);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(valueAt(list, 0x1000).as<int>(), 0);
    const auto expectedHeader
        = std::make_tuple(std::make_tuple(0, std::string("worker::openSession"), 7, 0, 2, std::make_tuple(1, 1)), 0);
    EXPECT_TRUE(valueAt(list, 0x1001).equals(packed(expectedHeader))) << valueAt(list, 0x1001).toString();
    EXPECT_TRUE(valueAt(list, 0x1002).equals(packed(std::vector<int> { 3 })));
    EXPECT_FALSE(list.contains(0x1003));
}

TEST(RpcRequestWire, SurvivesTheByteFormat)
{
    RpcRequest request = openSessionRequest();
    const std::vector<char> bytes = request.release().serialize();
    RpcRequest decoded(network::Message { 5, UniParListC(bytes, 0) });
    EXPECT_EQ(decoded.functionName(), "worker::openSession");
    EXPECT_EQ(decoded.callId(), 7u);
    EXPECT_EQ(decoded.priority(), Priority::High);
    EXPECT_EQ(decoded.channel(), Channel::DOWN);
    EXPECT_EQ(decoded.mode(), RpcRequest::Mode::PointToPoint);
    EXPECT_EQ(decoded.source(), 5u); // the receiving side's view replaces the sender's 0
    EXPECT_EQ(decoded.partIndex(), 1u);
    EXPECT_EQ(decoded.partCount(), 1u);
    EXPECT_TRUE(decoded.arguments().equals(packed(std::vector<int> { 3 })));
}

TEST(RpcResponseWire, ErrorReplyCarriesTheErrorMapWithANegativeCode)
{
    const RpcRequest request = openSessionRequest();
    RpcResponse reply(request, ErrorInfo { 42, -1, "it broke" });
    const UniParListC list = reply.serialize();
    EXPECT_EQ(valueAt(list, 0x1000).as<int>(), 1);
    EXPECT_TRUE(valueAt(list, 0x1003).equals(MsgPack()));
    EXPECT_FALSE(list.contains(0x1002));

    const msgpack::object& header = valueAt(list, 0x1001).object();
    ASSERT_EQ(header.type, msgpack::type::ARRAY);
    const msgpack::object& map = header.via.array.ptr[1];
    ASSERT_EQ(map.type, msgpack::type::MAP);
    ASSERT_EQ(map.via.map.size, 3u);
    EXPECT_EQ(map.via.map.ptr[0].key.as<std::string>(), "TypeHash");
    EXPECT_EQ(map.via.map.ptr[0].val.as<std::uint64_t>(), 42u);
    EXPECT_EQ(map.via.map.ptr[1].key.as<std::string>(), "ErroCode");
    EXPECT_EQ(map.via.map.ptr[1].val.type, msgpack::type::NEGATIVE_INTEGER);
    EXPECT_EQ(map.via.map.ptr[1].val.as<std::int64_t>(), -1);
    EXPECT_EQ(map.via.map.ptr[2].key.as<std::string>(), "Description");
    EXPECT_EQ(map.via.map.ptr[2].val.as<std::string>(), "it broke");

    RpcResponse decoded(network::Message { 3, UniParListC(list) });
    ASSERT_TRUE(decoded.error());
    EXPECT_EQ(decoded.error()->typeHash, 42u);
    EXPECT_EQ(decoded.error()->errorCode, -1);
    EXPECT_EQ(decoded.error()->description, "it broke");
    EXPECT_EQ(decoded.functionName(), "worker::openSession");
    EXPECT_EQ(decoded.callId(), 7u);
    EXPECT_EQ(decoded.source(), 3u);
}

TEST(RpcResponseWire, SuccessKeepsTheResult)
{
    RpcResponse reply(openSessionRequest(), packed(std::string("done")));
    RpcResponse decoded(network::Message { 1, reply.release() });
    EXPECT_FALSE(decoded.error());
    EXPECT_EQ(decoded.result().as<std::string>(), "done");
}

TEST(RpcMessageDecoding, ShortHeadersKeepTheDefaults)
{
    RpcRequest shortHeader(received(0, std::make_tuple(std::make_tuple(0, std::string("worker::shutdown")))));
    EXPECT_EQ(shortHeader.priority(), Priority::High);
    EXPECT_EQ(shortHeader.functionName(), "worker::shutdown");
    EXPECT_EQ(shortHeader.callId(), 0u);
    EXPECT_EQ(shortHeader.channel(), Channel::UNDEFINED);
    EXPECT_EQ(shortHeader.partIndex(), 1u);
    EXPECT_EQ(shortHeader.partCount(), 1u);
    EXPECT_EQ(shortHeader.mode(), RpcRequest::Mode::PointToPoint);

    RpcRequest empty(received(0, std::vector<int> {}));
    EXPECT_EQ(empty.priority(), Priority::Low);
    EXPECT_EQ(empty.functionName(), "");
    EXPECT_EQ(empty.channel(), Channel::UNDEFINED);

    // Surplus elements are ignored.
    RpcRequest surplus(
        received(0, std::make_tuple(std::make_tuple(1, std::string("f"), 2, 0, 3, std::make_tuple(1, 1), 9), 1, 9)));
    EXPECT_EQ(surplus.channel(), Channel::INTRA);
    EXPECT_EQ(surplus.mode(), RpcRequest::Mode::Collective);
}

TEST(RpcMessageDecoding, ReplyWithoutDescriptionIsASuccess)
{
    std::map<std::string, int> errorMap { { "TypeHash", 5 }, { "Unknown", 1 } };
    RpcResponse reply(received(1, std::make_tuple(std::make_tuple(0, std::string("f")), errorMap)));
    EXPECT_FALSE(reply.error());
    EXPECT_EQ(reply.typeHash(), 5u);
}

TEST(RpcMessageDecoding, WrongShapesAreTypeErrors)
{
    // Channel beyond 8 bits.
    EXPECT_THROW(
        RpcRequest(received(0, std::make_tuple(std::make_tuple(0, std::string("f"), 0, 0, 256)))), msgpack::type_error);
    // Not an array.
    EXPECT_THROW(RpcRequest(received(0, 17)), msgpack::type_error);
    // Counters must be exactly two.
    EXPECT_THROW(
        RpcRequest(received(0, std::make_tuple(std::make_tuple(0, std::string("f"), 0, 0, 1, std::make_tuple(1))))),
        msgpack::type_error);
    // Negative call id.
    EXPECT_THROW(
        RpcRequest(received(0, std::make_tuple(std::make_tuple(0, std::string("f"), -3)))), msgpack::type_error);
    // A response's second element must be a map with string keys.
    EXPECT_THROW(
        RpcResponse(received(1, std::make_tuple(std::make_tuple(0, std::string("f")), 3))), msgpack::type_error);
    EXPECT_THROW(RpcResponse(received(
                     1, std::make_tuple(std::make_tuple(0, std::string("f")), std::map<int, int> { { 1, 2 } }))),
        msgpack::type_error);
}

TEST(RpcMessageDecoding, MissingKeysFail)
{
    network::Message noArguments { 0, UniParListC(UniParListC::plainVersion) };
    noArguments.payload.insert(0x1000, 0);
    noArguments.payload.insert(0x1001, packed(std::vector<int> {}));
    EXPECT_THROW(RpcRequest(std::move(noArguments)), std::out_of_range);

    network::Message noHeader { 0, UniParListC(UniParListC::plainVersion) };
    noHeader.payload.insert(0x1000, 1);
    noHeader.payload.insert(0x1003, MsgPack());
    EXPECT_THROW(RpcResponse(std::move(noHeader)), std::out_of_range);
}
