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
