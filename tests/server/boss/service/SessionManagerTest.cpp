#include "InternalServerTestSupport.h"
#include "TestHandlers.h"

#include "serialization/Command.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>

namespace {

using namespace servertest;

const char* const sendThumbnailsFunction = "test::sendThumbnails";
constexpr std::uint32_t ThumbnailProbe = 60010;

// Has the workers send the boss thumbnails for this session, then answers
// with the number of thumbnail types the session holds.
class ThumbnailProbeRequest : public EchoRequest {
public:
    ThumbnailProbeRequest(Boss::SessionInterface& session, const UniParListC& request)
        : EchoRequest(session, request)
        , m_session(session)
    {
    }
    void execute() override
    {
        m_call = m_session.m_rpc.getCollective<std::future<void>()>(
            intercom::Channel::DOWN, intercom::Priority::Low, sendThumbnailsFunction)();
    }
    std::optional<Replies> takeReplies() override
    {
        return collectReply(m_call, [this] {
            UniParListC reply = makeReply();
            writeReplyHeader(reply);
            reply.insert(Ctp::ReplyKey::Payload, static_cast<unsigned int>(m_session.thumbnails().size()));
            return Replies { reply };
        });
    }

private:
    Boss::SessionInterface& m_session;
    intercom::CallFuture<void> m_call;
};

const bool probeRegistered
    = Boss::RequestHandlerFactory::registerRequest<ThumbnailProbeRequest>(static_cast<Ctp::Command>(ThumbnailProbe));

void registerThumbnailFunctions(intercom::RpcRegistry& registry, Worker::SessionManager&)
{
    registry.registerFunction(sendThumbnailsFunction, [&registry](std::uint64_t id) {
        Ctp::Thumbnail::Thumbnails thumbnails;
        thumbnails[10].push_back(Ctp::Thumbnail::Summary { { { 1, 0.5 } } });
        thumbnails[11];
        registry.getFunction<void(std::uint64_t, Ctp::Thumbnail::Thumbnails)>(
            intercom::Channel::UP, intercom::Priority::Low, "boss::session::setThumbnails")(0, id, thumbnails);
    });
}

TEST(SessionManagerTest, WorkersHandTheirThumbnailsToTheirSession)
{
    InternalServer server(2, {}, registerThumbnailFunctions);
    Client client;
    ASSERT_TRUE(client.connect());
    ASSERT_EQ(client.send(request(ThumbnailProbe, 1)), ServiceApiC::Success);
    std::optional<UniParListC> reply = client.receive();
    ASSERT_TRUE(reply);
    EXPECT_FALSE(isError(*reply)) << textAt(*reply, Ctp::ReplyKey::ErrorMessage);
    EXPECT_EQ(intAt(*reply, Ctp::ReplyKey::Payload), 2);
    ASSERT_EQ(client.send(request(Ctp::SHUTDOWN, 2)), ServiceApiC::Success);
    EXPECT_TRUE(server.finishedWithin(5s));
}

TEST(SessionManagerTest, ThumbnailsForAnUnknownSessionAreRefused)
{
    std::string error;
    rpctest::runTree(
        1,
        [](std::unique_ptr<intercom::RpcRegistry> registry) {
            Boss::SessionManager manager(std::move(registry), Boss::SessionManager::inProcessService);
            // No main: the manager answers the workers' calls all the same.
            EXPECT_TRUE(testsupport::eventually([&manager] { return manager.workerCount() == 1; }, 5s));
        },
        [&error](std::unique_ptr<intercom::RpcRegistry> registry) {
            intercom::RpcRegistry* raw = registry.get();
            Worker::SessionManager manager(std::move(registry), 64);
            try {
                raw->getFunction<void(std::uint64_t, Ctp::Thumbnail::Thumbnails)>(intercom::Channel::UP,
                    intercom::Priority::Low, Boss::SessionManager::setThumbnailsFunction)(0, 4711, {});
            } catch (const std::out_of_range& failure) {
                error = failure.what();
            }
            manager.waitForShutdown();
        },
        30s);
    // The RPC layer adds where the error was raised.
    EXPECT_EQ(error.rfind("map::at", 0), 0u) << error;
}

// main accepts no client before the workers have reported a non-zero count.
TEST(SessionManagerTest, NoClientBeforeTheWorkerCount)
{
    std::atomic<bool> zeroSent { false };
    std::promise<void> go;
    std::shared_future<void> goSignal = go.get_future().share();
    auto tree = std::async(std::launch::async, [&] {
        rpctest::runTree(
            1,
            [](std::unique_ptr<intercom::RpcRegistry> registry) {
                Boss::SessionManager manager(std::move(registry), Boss::SessionManager::inProcessService);
                manager.main();
            },
            [&](std::unique_ptr<intercom::RpcRegistry> registry) {
                // A worker of the barest kind: it reports, then waits to be
                // shut down.
                std::promise<void> shutdown;
                registry->registerFunction(
                    Boss::SessionManager::shutdownWorkersFunction, [&shutdown] { shutdown.set_value(); });
                registry->finalizeCallbacks();
                auto announce = registry->getFunction<void(std::uint64_t)>(
                    intercom::Channel::UP, intercom::Priority::High, Boss::SessionManager::setWorkerCountFunction);
                announce(0, 0);
                zeroSent = true;
                goSignal.wait();
                announce(0, 1);
                shutdown.get_future().wait();
            },
            30s);
    });
    ASSERT_TRUE(testsupport::eventually([&] { return zeroSent.load(); }, 5s));
    {
        Client early;
        EXPECT_FALSE(early.connect(300ms));
    }
    go.set_value();
    Client client;
    ASSERT_TRUE(client.connect());
    ASSERT_EQ(client.send(request(Ctp::SHUTDOWN, 1)), ServiceApiC::Success);
    EXPECT_EQ(tree.wait_for(5s), std::future_status::ready);
}

// A front end that cannot be made leaves main with the error, and the
// workers are still shut down, so that the whole tree ends.
TEST(SessionManagerTest, UnknownServiceTypeFailsAndStillStopsTheWorkers)
{
    std::string error;
    rpctest::runTree(
        2,
        [&error](std::unique_ptr<intercom::RpcRegistry> registry) {
            Boss::SessionManager manager(std::move(registry), 7);
            try {
                manager.main();
            } catch (const std::invalid_argument& failure) {
                error = failure.what();
            }
        },
        [](std::unique_ptr<intercom::RpcRegistry> registry) {
            Worker::SessionManager manager(std::move(registry), 64);
            manager.waitForShutdown();
        },
        30s);
    EXPECT_EQ(error, "Unknown service API type!");
}

} // namespace
