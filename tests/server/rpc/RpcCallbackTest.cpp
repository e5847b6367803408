#include "rpc/Callback.h"
#include "rpc/Channel.h"
#include "rpc/RpcEnumPacking.h"

#include <gtest/gtest.h>

#include <bits/functional_hash.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

using intercom::Channel;
using intercom::meta::makeCallback;
using intercom::meta::signatureHash;

namespace {

template <typename T> MsgPack packed(const T& value)
{
    MsgPack result;
    result.store(value);
    return result;
}

std::vector<char> bytesOf(const MsgPack& value)
{
    std::vector<char> bytes;
    value.serialize(bytes);
    return bytes;
}

} // namespace

TEST(RpcCallback, ArgumentsComeFromTheArrayWithDefaultsAndSurplusIgnored)
{
    unsigned long seenSession = 99;
    std::string seenText = "unset";
    auto callback = makeCallback([&](unsigned long session, const std::string& text) {
        seenSession = session;
        seenText = text;
        return session * 2;
    });

    EXPECT_EQ(callback->invokePacked(packed(std::vector<int> {})).as<unsigned long>(), 0u);
    EXPECT_EQ(seenSession, 0u);
    EXPECT_EQ(seenText, "");

    EXPECT_EQ(callback->invokePacked(packed(std::make_tuple(7, std::string("x"), true))).as<unsigned long>(), 14u);
    EXPECT_EQ(seenText, "x");

    // A negative session id does not fit the unsigned parameter.
    EXPECT_THROW(callback->invokePacked(packed(std::make_tuple(-1, std::string("y")))), msgpack::type_error);
    // Not an array at all.
    EXPECT_THROW(callback->invokePacked(packed(3)), msgpack::type_error);
    EXPECT_EQ(seenSession, 7u);
}

TEST(RpcCallback, VoidResultsAreNilAndEnumsMustFitEightBits)
{
    Channel seen = Channel::UNDEFINED;
    auto callback = makeCallback([&](Channel channel) { seen = channel; });
    EXPECT_TRUE(callback->invokePacked(packed(std::make_tuple(3))).equals(MsgPack()));
    EXPECT_EQ(seen, Channel::INTRA);
    EXPECT_THROW(callback->invokePacked(packed(std::make_tuple(256))), msgpack::type_error);

    int calls = 0;
    auto noParameters = makeCallback([&] { ++calls; });
    noParameters->invokePacked(packed(std::vector<int> {}));
    EXPECT_THROW(noParameters->invokePacked(packed(3)), msgpack::type_error);
    EXPECT_EQ(calls, 1);
}

TEST(RpcCallback, InvokeConvertsTheValueItself)
{
    auto doubler = makeCallback(std::function<int(int)>([](int value) { return value * 2; }));
    EXPECT_EQ(doubler->invoke(packed(21)).as<int>(), 42);
    EXPECT_THROW(doubler->invoke(packed(std::vector<int> { 21 })), msgpack::type_error);
}

TEST(RpcCallback, SignatureHashesFollowResultAndParameterTypes)
{
    auto openSession = makeCallback([](unsigned long) {});
    auto closeTrace = makeCallback([](unsigned long session) { (void)session; });
    auto shutdown = makeCallback([] {});
    EXPECT_EQ(openSession->typeHash(), closeTrace->typeHash());
    EXPECT_NE(openSession->typeHash(), shutdown->typeHash());
    EXPECT_EQ(openSession->typeHash(), signatureHash<void(unsigned long)>());
    // References and qualifiers do not travel, so they do not count.
    EXPECT_EQ(makeCallback([](const std::string&, unsigned long) { return 0; })->typeHash(),
        signatureHash<int(std::string, unsigned long)>());
    // The standard library's hash of the mangled name.
    const char* mangled = "St8functionIFvvEE";
    EXPECT_EQ(shutdown->typeHash(), std::_Hash_bytes(mangled, std::strlen(mangled), 0xc70f6907));
}

TEST(RpcCallback, ArgumentsOfTheExactParameterTypesAreTakenOverUnencoded)
{
    using intercom::meta::packArguments;
    std::vector<std::string> seen;
    auto callback = makeCallback([&](unsigned long session, std::vector<std::string> texts) {
        seen = std::move(texts);
        return session + seen.size();
    });

    // The packed arguments are the msgpack array that goes on the wire,
    // whether or not anybody has read them yet.
    MsgPack arguments = packArguments(5ul, std::vector<std::string> { "a", "bc" });
    EXPECT_EQ(bytesOf(arguments), bytesOf(packed(std::make_tuple(5ul, std::vector<std::string> { "a", "bc" }))));
    MsgPack copy(arguments);
    EXPECT_EQ(copy.toString(), "[5,[\"a\",\"bc\"]]");

    EXPECT_EQ(callback->invokeTaking(arguments).as<unsigned long>(), 7u);
    EXPECT_EQ(seen, (std::vector<std::string> { "a", "bc" }));
    EXPECT_TRUE(arguments.equals(MsgPack())) << "taken over, not copied";
    // The copy was decoded from them and still converts.
    EXPECT_EQ(callback->invokeTaking(copy).as<unsigned long>(), 7u);

    // Other types go through the encoding and its checks, as from a peer.
    MsgPack narrower = packArguments(-1, std::vector<std::string> {});
    EXPECT_THROW(callback->invokeTaking(narrower), msgpack::type_error);
    MsgPack wider = packArguments(3ul, std::vector<std::string> { "x" }, true);
    EXPECT_EQ(callback->invokeTaking(wider).as<unsigned long>(), 4u);
    EXPECT_EQ(wider.toString(), "[3,[\"x\"],true]");
}
