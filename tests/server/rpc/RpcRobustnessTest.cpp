#include "RpcTestSupport.h"

#include "rpc/RpcEnumPacking.h"
#include "rpc/RpcRequest.h"
#include "rpc/RpcResponse.h"
#include "rpc/SharedMemory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>

using intercom::Channel;
using intercom::CommunicatorTable;
using intercom::Priority;
using intercom::RpcRegistry;
using intercom::RpcRequest;
using intercom::RpcResponse;
using intercom::meta::packArguments;

using namespace std::chrono_literals;

namespace {

template <typename T> MsgPack packed(const T& value)
{
    MsgPack result;
    result.store(value);
    return result;
}

// One registry (a boss with a WORLD and a DOWN group) and a hand-written peer
// holding the other ends: the peer sends whatever bytes it likes and reads
// the registry's replies directly.
class RpcRawPeer : public ::testing::Test {
protected:
    void build(std::uint32_t children = 1)
    {
        auto world = network::SharedMemory::createGroup(2);
        auto down = network::SharedMemory::createGroup(children + 1);
        CommunicatorTable table;
        table[Channel::WORLD] = std::move(world[0]);
        table[Channel::DOWN] = std::move(down[0]);
        m_world = std::move(world[1]);
        for (std::uint32_t i = 1; i <= children; ++i)
            m_children.push_back(std::move(down[i]));
        m_registry = std::make_unique<RpcRegistry>(std::move(table));
    }

    // The registry as rank 0 of a layer (WORLD and INTRA) whose other members
    // are hand-written peers, kept in m_children.
    void buildLayer(std::uint32_t peers)
    {
        auto world = network::SharedMemory::createGroup(2);
        auto intra = network::SharedMemory::createGroup(peers + 1);
        CommunicatorTable table;
        table[Channel::WORLD] = std::move(world[0]);
        table[Channel::INTRA] = std::move(intra[0]);
        m_world = std::move(world[1]);
        for (std::uint32_t i = 1; i <= peers; ++i)
            m_children.push_back(std::move(intra[i]));
        m_registry = std::make_unique<RpcRegistry>(std::move(table));
    }

    // A child's request to the registry, as the registry would build it.
    static UniParListC request(const std::string& name, std::uint64_t callId, MsgPack arguments,
        RpcRequest::Mode mode = RpcRequest::Mode::PointToPoint, Priority priority = Priority::Low,
        Channel channel = Channel::UP)
    {
        return RpcRequest(channel, priority, std::string(name), callId, 0, mode, std::move(arguments)).release();
    }

    // The next reply on a child's end.
    RpcResponse replyOn(network::Communicator& end)
    {
        auto message = end.receive(10s);
        if (!message)
            throw std::runtime_error("no reply within 10 s");
        return RpcResponse(std::move(*message));
    }

    void waitForDrops(std::uint64_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (m_registry->droppedMessages() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        EXPECT_EQ(m_registry->droppedMessages(), count);
    }

    // A test that stopped early (a failed assertion) still lets the registry
    // go, instead of leaving its destructor waiting for a handshake forever.
    void TearDown() override
    {
        if (m_registry && m_world)
            rpctest::withTimeout(30s, [&] { shutDown(); });
    }

    // Destroys the registry while answering its shutdown handshake on WORLD.
    void shutDown()
    {
        std::thread destroyer([this] { m_registry.reset(); });
        RpcRequest notice(Channel::WORLD, Priority::High, "RpcRegistry::shutdown", 0, 0, RpcRequest::Mode::Collective,
            packArguments(Channel::WORLD));
        m_world->send(0, notice.release());
        bool answered = false;
        bool acknowledged = false;
        while (!(answered && acknowledged)) {
            auto message = m_world->receive(10s);
            if (!message) {
                ADD_FAILURE() << "the registry did not take part in the shutdown";
                std::_Exit(3);
            }
            if (intercom::RpcMessage::typeOf(message->payload) == 0) {
                RpcRequest incoming(std::move(*message));
                EXPECT_EQ(incoming.functionName(), "RpcRegistry::shutdown");
                m_world->send(0, RpcResponse(incoming, MsgPack()).release());
                answered = true;
            } else {
                RpcResponse reply(std::move(*message));
                EXPECT_FALSE(reply.error());
                acknowledged = true;
            }
        }
        destroyer.join();
    }

    std::unique_ptr<RpcRegistry> m_registry;
    std::unique_ptr<network::Communicator> m_world;
    std::vector<std::unique_ptr<network::Communicator>> m_children;
};

} // namespace

TEST_F(RpcRawPeer, BadRequestsAreAnsweredWithErrorsAndServingGoesOn)
{
    rpctest::withTimeout(60s, [&] {
        build();
        m_registry->registerFunction("boss::echo", [](std::string text) { return text; });
        m_registry->finalizeCallbacks();
        network::Communicator& child = *m_children[0];

        // Unknown function.
        child.send(0, request("boss::nope", 0, packArguments()));
        RpcResponse unknown = replyOn(child);
        ASSERT_TRUE(unknown.error());
        EXPECT_EQ(unknown.typeHash(), typeid(std::out_of_range).hash_code());
        EXPECT_EQ(unknown.description(), "The function \"boss::nope\" has no registered callback.");
        EXPECT_EQ(unknown.functionName(), "boss::nope");

        // Arguments that do not fit.
        child.send(0, request("boss::echo", 1, packArguments(5)));
        EXPECT_EQ(replyOn(child).typeHash(), typeid(msgpack::type_error).hash_code());

        // No arguments key.
        UniParListC noArguments = request("boss::echo", 2, packArguments(std::string("x")));
        noArguments.erase(0x1002);
        child.send(0, std::move(noArguments));
        RpcResponse missing = replyOn(child);
        ASSERT_TRUE(missing.error());
        EXPECT_EQ(missing.callId(), 2u);
        EXPECT_EQ(missing.description().substr(0, 15), "UniParListC::at");

        // A priority that does not exist.
        child.send(0,
            request("boss::echo", 3, packArguments(std::string("x")), RpcRequest::Mode::PointToPoint,
                static_cast<Priority>(7)));
        RpcResponse badPriority = replyOn(child);
        ASSERT_TRUE(badPriority.error());
        EXPECT_EQ(badPriority.description().substr(0, 29), "The priority 7 does not exist");

        // A channel that does not match the one it came on.
        child.send(0,
            request("boss::echo", 4, packArguments(std::string("x")), RpcRequest::Mode::PointToPoint, Priority::Low,
                Channel::INTRA));
        RpcResponse badChannel = replyOn(child);
        ASSERT_TRUE(badChannel.error());
        EXPECT_EQ(badChannel.typeHash(), typeid(std::logic_error).hash_code());

        EXPECT_EQ(m_registry->droppedMessages(), 0u);

        // Nothing to answer: dropped.
        UniParListC noHeader = request("boss::echo", 5, packArguments(std::string("x")));
        noHeader.erase(0x1001);
        child.send(0, std::move(noHeader));
        UniParListC badHeader(UniParListC::plainVersion);
        badHeader.insert(0x1000, 0);
        badHeader.insert(0x1001, packed(std::make_tuple(std::make_tuple(std::string("not a priority")))));
        badHeader.insert(0x1002, packArguments());
        child.send(0, std::move(badHeader));
        UniParListC unknownType = request("boss::echo", 6, packArguments(std::string("x")));
        unknownType.erase(0x1000);
        unknownType.insert(0x1000, 5);
        child.send(0, std::move(unknownType));
        UniParListC noType = request("boss::echo", 7, packArguments(std::string("x")));
        noType.erase(0x1000);
        child.send(0, std::move(noType));
        // A reply nobody waits for.
        RpcRequest ghost(Channel::DOWN, Priority::Low, "ghost", 99, 0, RpcRequest::Mode::PointToPoint, packArguments());
        child.send(0, RpcResponse(ghost, packed(1)).release());
        waitForDrops(5);

        // The engines still serve.
        child.send(0, request("boss::echo", 8, packArguments(std::string("still here"))));
        RpcResponse echo = replyOn(child);
        EXPECT_FALSE(echo.error());
        EXPECT_EQ(echo.result().as<std::string>(), "still here");
        EXPECT_FALSE(child.receive(0ms));

        shutDown();
    });
}

TEST_F(RpcRawPeer, BadRepliesFailTheCallInsteadOfHangingIt)
{
    rpctest::withTimeout(60s, [&] {
        build(2);
        m_registry->finalizeCallbacks();

        // A reply without its result key fails the pending call.
        auto call = m_registry->startCall(Channel::DOWN, Priority::Low, "peer::f", 1, packArguments());
        auto incoming = m_children[0]->receive(10s);
        ASSERT_TRUE(incoming);
        RpcRequest sent(std::move(*incoming));
        EXPECT_EQ(sent.channel(), Channel::DOWN);
        UniParListC broken = RpcResponse(sent, packed(1)).release();
        broken.erase(0x1003);
        m_children[0]->send(0, std::move(broken));
        try {
            call.get();
            ADD_FAILURE() << "expected an error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "Malformed reply to \"peer::f\" (call 0): UniParListC::at");
        }

        // A second reply from the same rank does not complete a collective call.
        auto collective = m_registry->startCall(Channel::DOWN, Priority::Low, "peer::g", std::nullopt, packArguments());
        std::set<unsigned> repliers;
        for (auto& child : m_children) {
            auto got = child->receive(10s);
            ASSERT_TRUE(got);
            RpcRequest request(std::move(*got));
            EXPECT_EQ(request.mode(), RpcRequest::Mode::Collective);
            if (&child == &m_children[0]) {
                child->send(0, RpcResponse(request, packed(10)).release());
                child->send(0, RpcResponse(request, packed(11)).release());
                waitForDrops(1);
                EXPECT_EQ(collective.wait_for(0ms), std::future_status::timeout);
            } else {
                child->send(0, RpcResponse(request, packed(20)).release());
            }
        }
        auto results = collective.get();
        ASSERT_EQ(results.size(), 2u);
        for (auto& [rank, value] : results)
            repliers.insert(rank);
        EXPECT_EQ(repliers, (std::set<unsigned> { 1, 2 }));

        shutDown();
    });
}

TEST_F(RpcRawPeer, AMalformedArrivalStillCountsForAGatheredCall)
{
    rpctest::withTimeout(60s, [&] {
        buildLayer(2);
        m_registry->registerFunction("worker::gather", [] { return 1; });
        m_registry->finalizeCallbacks();
        // Both other members of the layer make the same collective call; one request is broken.
        m_children[0]->send(0,
            request("worker::gather", 0, packArguments(), RpcRequest::Mode::Collective, Priority::Low, Channel::INTRA));
        UniParListC broken = request(
            "worker::gather", 0, packArguments(), RpcRequest::Mode::Collective, Priority::Low, Channel::INTRA);
        broken.erase(0x1002);
        m_children[1]->send(0, std::move(broken));
        // Each member gets the one answer, and it is the error.
        for (auto& child : m_children) {
            RpcResponse reply = replyOn(*child);
            EXPECT_TRUE(reply.error());
            EXPECT_EQ(reply.description().substr(0, 15), "UniParListC::at");
        }
        shutDown();
    });
}

TEST_F(RpcRawPeer, EachChildsCollectiveCallIsAnsweredOnItsOwn)
{
    rpctest::withTimeout(60s, [&] {
        build(2);
        std::atomic<int> runs { 0 };
        m_registry->registerFunction("boss::count", [&] { return ++runs; });
        m_registry->finalizeCallbacks();
        // One child calls; the other never makes the same call, yet the first is answered.
        m_children[0]->send(0, request("boss::count", 0, packArguments(), RpcRequest::Mode::Collective));
        RpcResponse first = replyOn(*m_children[0]);
        EXPECT_FALSE(first.error());
        EXPECT_EQ(first.takeResult().as<int>(), 1);
        // The other child's call with the same key, broken, gets its own error; only it.
        UniParListC broken = request("boss::count", 0, packArguments(), RpcRequest::Mode::Collective);
        broken.erase(0x1002);
        m_children[1]->send(0, std::move(broken));
        RpcResponse second = replyOn(*m_children[1]);
        EXPECT_TRUE(second.error());
        EXPECT_EQ(second.description().substr(0, 15), "UniParListC::at");
        EXPECT_FALSE(m_children[0]->receive(50ms));
        EXPECT_EQ(runs.load(), 1);
        shutDown();
    });
}

TEST_F(RpcRawPeer, RegistrationAndCallRules)
{
    rpctest::withTimeout(60s, [&] {
        build();
        m_registry->registerFunction("boss::f", [](int value) { return value; });
        m_registry->registerFunction("boss::f", [] { return std::string("second"); });
        EXPECT_EQ(m_registry->isFunctionRegistered("boss::f", intercom::meta::signatureHash<int(int)>()), 1);
        EXPECT_EQ(m_registry->isFunctionRegistered("boss::f", intercom::meta::signatureHash<std::string()>()), 0);
        EXPECT_EQ(
            m_registry->isFunctionRegistered("RpcRegistry::shutdown", intercom::meta::signatureHash<void(Channel)>()),
            1);

        // Before finalizing only the registration query may be sent.
        try {
            m_registry->getFunction<int(int)>(Channel::DOWN, Priority::Low, "peer::f")(1, 2);
            ADD_FAILURE();
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "Callback registration is not finalized. Unable to make function call.");
        }
        auto query = m_registry->startCall(Channel::DOWN, Priority::High, "RpcRegistry::isFunctionRegistered", 1,
            packArguments(std::string("x"), 1ul));
        auto sent = m_children[0]->receive(10s);
        ASSERT_TRUE(sent);
        RpcRequest request(std::move(*sent));
        EXPECT_EQ(request.functionName(), "RpcRegistry::isFunctionRegistered");
        m_children[0]->send(0, RpcResponse(request, packed(0)).release());
        EXPECT_EQ(std::get<1>(query.get().at(0)).as<int>(), 0);

        m_registry->finalizeCallbacks();
        m_registry->finalizeCallbacks();
        try {
            m_registry->registerFunction("boss::late", [] {});
            ADD_FAILURE();
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "Callback registration was already finalized.");
        }
        try {
            m_registry->getFunction<void()>(Channel::DOWN, Priority::Low, "boss::f")(0);
            ADD_FAILURE();
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "Cannot make a remote function call to self.");
        }
        EXPECT_THROW(m_registry->getFunction<void()>(Channel::UP, Priority::Low, "boss::f")(0), std::logic_error);
        EXPECT_THROW(m_registry->getFunction<void()>(Channel::DOWN, Priority::Low, "boss::f")(5), std::out_of_range);
        EXPECT_THROW(m_registry->getCollective<void()>(Channel::INTRA, Priority::Low, "boss::f")(), std::logic_error);
        // A merge is needed for a collective call with a result.
        auto noMerge = m_registry->getCollective<int()>(Channel::DOWN, Priority::Low, "peer::h");
        std::thread answer([&] {
            auto got = m_children[0]->receive(10s);
            ASSERT_TRUE(got);
            RpcRequest incoming(std::move(*got));
            m_children[0]->send(0, RpcResponse(incoming, packed(1)).release());
        });
        EXPECT_THROW(noMerge(), std::bad_function_call);
        answer.join();

        const auto& table = m_registry->communicators();
        EXPECT_EQ(intercom::communicatorRank(table, Channel::UP), 4294967295u);
        EXPECT_EQ(intercom::communicatorSize(table, Channel::UP), 0u);
        EXPECT_FALSE(intercom::isRootOnChannel(table, Channel::UP));
        EXPECT_TRUE(intercom::isRootOnChannel(table, Channel::DOWN));
        shutDown();
    });
}

TEST_F(RpcRawPeer, ARegistryThatNeverFinalizedStillShutsDown)
{
    const testsupport::ThreadWatch threads;
    rpctest::withTimeout(60s, [&] {
        build();
        shutDown();
    });
    EXPECT_TRUE(threads.settlesAt(0));
}

TEST(RpcRegistryAlone, WithoutCommunicatorsNoProgressThreadRuns)
{
    const testsupport::ThreadWatch threads;
    rpctest::withTimeout(30s, [&] {
        // Watched from inside the time-out runner, a thread of its own.
        const testsupport::ThreadWatch registryThreads;
        auto registry = std::make_unique<RpcRegistry>(CommunicatorTable());
        EXPECT_TRUE(registryThreads.settlesAt(0));
        registry->finalizeCallbacks();
        EXPECT_TRUE(registryThreads.settlesAt(2));
        registry.reset();
        EXPECT_TRUE(registryThreads.settlesAt(0));
    });
    EXPECT_TRUE(threads.settlesAt(0));
}

TEST(RpcRegistryAlone, AWaitingCallerIsReleasedWhenTheRegistryGoes)
{
    rpctest::withTimeout(30s, [&] {
        auto group = network::SharedMemory::createGroup(2);
        CommunicatorTable table;
        table[Channel::DOWN] = std::move(group[0]);
        auto registry = std::make_unique<RpcRegistry>(std::move(table));
        registry->finalizeCallbacks();
        auto call = registry->startCall(Channel::DOWN, Priority::Low, "peer::never", 1, packArguments());
        // Without WORLD the handshake goes along the tree: the child's notice.
        RpcRequest notice(Channel::UP, Priority::High, "RpcRegistry::shutdown", 0, 0, RpcRequest::Mode::Collective,
            packArguments(Channel::DOWN));
        group[1]->send(0, notice.release());
        std::thread destroyer([&] { registry.reset(); });
        // Answer the parent's notice to its children.
        for (int i = 0; i < 3; ++i) {
            auto message = group[1]->receive(10s);
            ASSERT_TRUE(message);
            if (intercom::RpcMessage::typeOf(message->payload) != 0)
                continue;
            RpcRequest incoming(std::move(*message));
            if (incoming.functionName() == "RpcRegistry::shutdown") {
                group[1]->send(0, RpcResponse(incoming, MsgPack()).release());
                break;
            }
        }
        destroyer.join();
        try {
            call.get();
            ADD_FAILURE();
        } catch (const std::future_error& e) {
            EXPECT_EQ(e.code(), std::future_errc::broken_promise);
        }
    });
}
