#include "NetworkTestSupport.h"
#include "support/ThreadWatch.h"

#include "boss/network/AuthThrottle.h"
#include "boss/network/CrAuthentication.h"
#include "boss/network/CrHandshake.h"
#include "boss/network/HandshakePool.h"

#include "serialization/MsgPack.h"
#include "serialization/WireLimits.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <functional>
#include <future>

using namespace nettest;
using Cr = CrAuthentication;

namespace {

// Replaces the random source for one scope.
class RandomSourceGuard {
public:
    explicit RandomSourceGuard(Cr::RandomSource source)
        : m_previous(Cr::setRandomSource(std::move(source)))
    {
    }
    ~RandomSourceGuard() { Cr::setRandomSource(std::move(m_previous)); }

private:
    Cr::RandomSource m_previous;
};

// The server credentials are process-wide: made once for the whole suite.
class CrAuthenticationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(Cr::createCredentials(true, s_user, s_password));
        ASSERT_FALSE(s_user.empty());
        ASSERT_EQ(s_password.size(), 12u);
    }

    static std::string s_user;
    static std::string s_password;
};
std::string CrAuthenticationTest::s_user;
std::string CrAuthenticationTest::s_password;

std::string textOf(const UniParListC& list, std::int32_t key)
{
    const msgpack::object& object = dynamic_cast<const MsgPack&>(list.at(key)).object();
    if (object.type == msgpack::type::BIN)
        return { object.via.bin.ptr, object.via.bin.size };
    return { object.via.str.ptr, object.via.str.size };
}

std::vector<char> bytes(const std::string& text)
{
    return { text.begin(), text.end() };
}

UniParListC challengeWithSalt(const std::string& salt)
{
    UniParListC challenge;
    challenge.insert(1, 1u);
    challenge.insert(101, 1);
    challenge.insert(104, std::vector<char>(Cr::challengeSize, 'c'));
    challenge.insert(105, bytes(salt));
    return challenge;
}

TEST(CrAuthenticationVectors, LibxcryptMatchesAPublishedBcryptVector)
{
    // A widely published "$2y$" cost-10 hash of the password "rasmuslerdorf".
    const std::string published = "$2y$10$.vGA1O9wmRjrwAVXD98HNOgsNpDczlqm3Jq7KnEd1rVAGv3Fykk1a";
    std::string salt = published.substr(0, Cr::saltLength);
    Cr::Key key {};
    ASSERT_TRUE(Cr::deriveKey("rasmuslerdorf", key, salt, false));
    Cr::Key expected {};
    SHA512(reinterpret_cast<const unsigned char*>(published.data()), published.size(), expected.data());
    EXPECT_EQ(key, expected);

    Cr::Key other {};
    ASSERT_TRUE(Cr::deriveKey("rasmuslerdorF", other, salt, false));
    EXPECT_NE(other, expected);
}

TEST(CrAuthenticationVectors, NewSaltsHaveTheOneAcceptedForm)
{
    std::string first, second;
    Cr::Key key {};
    ASSERT_TRUE(Cr::deriveKey("pw", key, first, true));
    ASSERT_TRUE(Cr::deriveKey("pw", key, second, true));
    EXPECT_TRUE(Cr::isAcceptedSalt(first)) << first;
    EXPECT_TRUE(Cr::isAcceptedSalt(second)) << second;
    EXPECT_NE(first, second);
}

TEST(CrAuthenticationVectors, ProofIsReproducibleAndDependsOnEveryChallengeByte)
{
    Cr::Key key {};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<unsigned char>(i);
    std::vector<unsigned char> challenge(Cr::challengeSize, 0x5a);
    const Cr::Proof proof = Cr::computeProof(key, challenge.data());
    EXPECT_EQ(Cr::computeProof(key, challenge.data()), proof);
    for (std::size_t at : { std::size_t { 0 }, std::size_t { 128 }, Cr::challengeSize - 1 }) {
        std::vector<unsigned char> changed = challenge;
        changed[at] ^= 1;
        EXPECT_NE(Cr::computeProof(key, changed.data()), proof) << "byte " << at;
    }
}

TEST(CrAuthenticationVectors, AFailingRandomSourceMakesNoSaltAndNoCredentials)
{
    RandomSourceGuard failing([](unsigned char*, std::size_t) { return false; });
    std::string salt;
    Cr::Key key {};
    EXPECT_FALSE(Cr::deriveKey("pw", key, salt, true));
    EXPECT_TRUE(salt.empty());
    std::string user, password;
    EXPECT_FALSE(Cr::createCredentials(true, user, password));
}

TEST_F(CrAuthenticationTest, AFailingRandomSourceRefusesToMakeAChallenge)
{
    RandomSourceGuard failing([](unsigned char*, std::size_t) { return false; });
    std::vector<unsigned char> expected;
    EXPECT_THROW(Cr::createChallenge(Cr::createRequest(s_user), expected), Cr::Exception);
    EXPECT_TRUE(expected.empty());
}

struct RequestRow {
    const char* name;
    std::function<void(UniParListC&)> change;
    int expected; // -1: accepted
};

TEST_F(CrAuthenticationTest, RequestsAreCheckedInOrder)
{
    const std::vector<RequestRow> rows = {
        { "valid", [](UniParListC&) {}, -1 },
        { "no key 0", [](UniParListC& l) { l.erase(0); }, Cr::NoRequestTag },
        { "key 0 is 2",
            [](UniParListC& l) {
                l.erase(0);
                l.insert(0, 2u);
            },
            Cr::NoRequestTag },
        { "102 is 2",
            [](UniParListC& l) {
                l.erase(102);
                l.insert(102, 2);
            },
            Cr::BadProtocol },
        { "no 102", [](UniParListC& l) { l.erase(102); }, Cr::BadProtocol },
        { "101 is 0",
            [](UniParListC& l) {
                l.erase(101);
                l.insert(101, 0);
            },
            Cr::BadVersion },
        { "no 103", [](UniParListC& l) { l.erase(103); }, Cr::BadUser },
        { "empty name",
            [](UniParListC& l) {
                l.erase(103);
                l.insert(103, std::string());
            },
            Cr::BadUser },
        { "33-byte name",
            [](UniParListC& l) {
                l.erase(103);
                l.insert(103, std::string(33, 'u'));
            },
            Cr::BadUser },
        { "32-byte name",
            [](UniParListC& l) {
                l.erase(103);
                l.insert(103, std::string(32, 'u'));
            },
            -1 },
        { "name as binary",
            [](UniParListC& l) {
                l.erase(103);
                l.insert(103, bytes("someone"));
            },
            -1 },
    };
    for (const RequestRow& row : rows) {
        SCOPED_TRACE(row.name);
        UniParListC request = Cr::createRequest(s_user);
        row.change(request);
        std::vector<unsigned char> expected;
        try {
            const UniParListC challenge = Cr::createChallenge(request, expected);
            EXPECT_EQ(row.expected, -1);
            EXPECT_EQ(expected.size(), 64u);
        } catch (Cr::Exception error) {
            EXPECT_EQ(static_cast<int>(error), row.expected);
        }
    }
    // Only format 2.0.0 lists are login messages.
    UniParListC compressed(UniParListC::compressedVersion);
    compressed.insert(0, 1u);
    std::vector<unsigned char> expected;
    EXPECT_THROW(Cr::createChallenge(compressed, expected), Cr::Exception);
}

TEST_F(CrAuthenticationTest, ResponsesAndRepliesAreChecked)
{
    std::vector<unsigned char> expected;
    const UniParListC challenge = Cr::createChallenge(Cr::createRequest(s_user), expected);
    UniParListC response = Cr::createResponse(challenge, s_password);
    bool verdict = false;
    const UniParListC reply = Cr::checkResponse(response, expected, verdict);
    EXPECT_TRUE(verdict);
    EXPECT_TRUE(Cr::checkReply(reply));

    UniParListC shortProof = response;
    shortProof.erase(106);
    shortProof.insert(106, std::vector<char>(63, 'p'));
    EXPECT_THROW(Cr::checkResponse(shortProof, expected, verdict), Cr::Exception);
    UniParListC noTag = response;
    noTag.erase(0);
    EXPECT_THROW(Cr::checkResponse(noTag, expected, verdict), Cr::Exception);
    EXPECT_THROW(Cr::checkResponse(response, std::vector<unsigned char>(10), verdict), Cr::Exception);

    UniParListC noVerdict;
    noVerdict.insert(1, 1u);
    try {
        Cr::checkReply(noVerdict);
        ADD_FAILURE();
    } catch (Cr::Exception error) {
        EXPECT_EQ(error, Cr::NoVerdict);
    }
    UniParListC wrongTag;
    wrongTag.insert(1, 2u);
    wrongTag.insert(2, 0u);
    try {
        Cr::checkReply(wrongTag);
        ADD_FAILURE();
    } catch (Cr::Exception error) {
        EXPECT_EQ(error, Cr::NoReplyTag);
    }
}

TEST_F(CrAuthenticationTest, UnknownNamesCostNothingExtraAndLookGenuine)
{
    std::vector<unsigned char> knownProof, unknownProof;
    const UniParListC known = Cr::createChallenge(Cr::createRequest(s_user), knownProof);
    const std::uint64_t derivationsBefore = Cr::keyDerivations();
    const UniParListC unknown = Cr::createChallenge(Cr::createRequest("nobody-" + s_user), unknownProof);
    const UniParListC unknownAgain = Cr::createChallenge(Cr::createRequest("nobody-" + s_user), unknownProof);
    const UniParListC other = Cr::createChallenge(Cr::createRequest("somebody-else"), unknownProof);
    // No bcrypt run for a name that does not exist: the dummy key made at
    // start is used instead.
    EXPECT_EQ(Cr::keyDerivations(), derivationsBefore);

    // Same keys and sizes; the salt has the real form, and asking again for
    // the same made-up name gives the same salt, as for the real one.
    for (const UniParListC* challenge : { &known, &unknown }) {
        EXPECT_EQ(challenge->size(), 4u);
        EXPECT_EQ(textOf(*challenge, 104).size(), Cr::challengeSize);
        EXPECT_TRUE(Cr::isAcceptedSalt(textOf(*challenge, 105)));
    }
    EXPECT_EQ(textOf(unknown, 105), textOf(unknownAgain, 105));
    EXPECT_NE(textOf(unknown, 105), textOf(other, 105));
    EXPECT_NE(textOf(unknown, 105), textOf(known, 105));

    // Even the real password does not open an unknown name.
    std::vector<unsigned char> expected;
    const UniParListC challenge = Cr::createChallenge(Cr::createRequest("nobody-" + s_user), expected);
    bool verdict = true;
    Cr::checkResponse(Cr::createResponse(challenge, s_password), expected, verdict);
    EXPECT_FALSE(verdict);
}

TEST(CrAuthenticationClient, RefusesSaltsTheServerDoesNotMake)
{
    const std::string tail = ".vGA1O9wmRjrwAVXD98HNO"; // 22 characters
    const std::vector<std::pair<const char*, std::string>> rows = {
        { "cost 31", "$2y$31$" + tail },
        { "cost 04", "$2y$04$" + tail },
        { "cost 4 one digit", "$2y$4$" + tail + "." },
        { "variant 2a", "$2a$10$" + tail },
        { "variant 2b", "$2b$10$" + tail },
        { "md5-crypt", "$1$" + tail + "abcd" },
        { "bad character", "$2y$10$" + tail.substr(0, 21) + "!" },
        { "not a salt", std::string(29, 'x') },
    };
    for (const auto& [name, salt] : rows) {
        SCOPED_TRACE(name);
        ASSERT_EQ(salt.size(), Cr::saltLength);
        const std::uint64_t before = Cr::keyDerivations();
        try {
            Cr::createResponse(challengeWithSalt(salt), "secret");
            ADD_FAILURE() << "accepted";
        } catch (Cr::Exception error) {
            EXPECT_EQ(error, Cr::DeriveFailed);
        }
        EXPECT_EQ(Cr::keyDerivations(), before) << "no bcrypt run for a refused salt";
    }
    // The accepted form is used.
    EXPECT_TRUE(Cr::createResponse(challengeWithSalt("$2y$10$" + tail), "secret").contains(106));
    // A challenge without a salt gives an empty answer.
    UniParListC noSalt = challengeWithSalt("$2y$10$" + tail);
    noSalt.erase(105);
    EXPECT_TRUE(Cr::createResponse(noSalt, "secret").empty());
}

TEST(AuthThrottleTest, DelaysGrowWithFailuresAndSuccessForgets)
{
    AuthThrottle::Settings settings;
    settings.freeFailures = 2;
    settings.firstDelay = std::chrono::milliseconds(100);
    settings.maxDelay = std::chrono::milliseconds(350);
    settings.maxAddresses = 3;
    AuthThrottle throttle(settings);
    const auto t0 = AuthThrottle::Clock::now();
    const std::vector<long> expected = { 0, 0, 100, 200, 350, 350 };
    for (long delay : expected) {
        EXPECT_EQ(throttle.delayFor("10.0.0.1", t0).count(), delay);
        throttle.recordFailure("10.0.0.1", t0);
    }
    EXPECT_EQ(throttle.delayFor("10.0.0.2", t0).count(), 0) << "other addresses are not affected";
    EXPECT_EQ(throttle.delayFor("10.0.0.1", t0 + std::chrono::hours(1)).count(), 0) << "a quiet hour forgets";
    throttle.recordSuccess("10.0.0.1");
    EXPECT_EQ(throttle.delayFor("10.0.0.1", t0).count(), 0);

    for (int i = 0; i < 10; ++i)
        throttle.recordFailure("192.168.0." + std::to_string(i), t0 + std::chrono::seconds(i));
    EXPECT_EQ(throttle.trackedAddresses(), 3u);
}

// ---- the login over loopback TCP ----------------------------------------

class LoginTest : public CrAuthenticationTest {
protected:
    void SetUp() override
    {
        m_listener = ListenSocket::create(0, ListenSocket::IPv4, "127.0.0.1");
        ASSERT_TRUE(m_listener);
    }

    std::unique_ptr<ConnectionSocket> connect()
    {
        return ConnectionSocket::connectTo("127.0.0.1", m_listener->port(), ListenSocket::IPv4);
    }

    static CrHandshake::Clock::time_point in(std::chrono::milliseconds limit)
    {
        return CrHandshake::Clock::now() + limit;
    }

    // Runs the server side on a thread and the client side here.
    std::pair<CrHandshake::Outcome, int> login(
        const std::string& user, const std::string& password, AuthThrottle* throttle = nullptr)
    {
        auto client = connect();
        auto server = acceptOne(*m_listener);
        EXPECT_TRUE(client && server);
        auto outcome = std::async(
            std::launch::async, [&] { return CrHandshake::serve(*server, in(CrHandshake::defaultTimeout), throttle); });
        const int result = CrHandshake::connect(*client, user, password, in(CrHandshake::defaultTimeout));
        const CrHandshake::Outcome served = outcome.get();
        if (served == CrHandshake::Outcome::Accepted) {
            EXPECT_EQ(server->maxFrameLength(), WireLimits::maxFrameLength);
            EXPECT_EQ(client->maxFrameLength(), WireLimits::maxFrameLength);
        } else {
            EXPECT_EQ(server->maxFrameLength(), ConnectionSocket::preLoginFrameLength);
        }
        return { served, result };
    }

    std::unique_ptr<ListenSocket> m_listener;
};

TEST_F(LoginTest, OnlyTheRightPasswordForTheRightNameLogsIn)
{
    using Outcome = CrHandshake::Outcome;
    EXPECT_EQ(login(s_user, s_password), std::make_pair(Outcome::Accepted, 0));
    EXPECT_EQ(login(s_user, s_password + "x"), std::make_pair(Outcome::Refused, 3));
    EXPECT_EQ(login(s_user, ""), std::make_pair(Outcome::Refused, 3));
    EXPECT_EQ(login("nobody-" + s_user, s_password), std::make_pair(Outcome::Refused, 3));
    EXPECT_EQ(login(std::string(33, 'u'), s_password), std::make_pair(Outcome::Failed, 2));
}

TEST_F(LoginTest, AProofForAnotherChallengeIsRefused)
{
    // A genuine proof, captured from one exchange...
    std::vector<unsigned char> firstExpected;
    const UniParListC firstChallenge = Cr::createChallenge(Cr::createRequest(s_user), firstExpected);
    const UniParListC capturedResponse = Cr::createResponse(firstChallenge, s_password);

    // ...replayed in another.
    auto client = connect();
    auto server = acceptOne(*m_listener);
    ASSERT_TRUE(client && server);
    auto outcome
        = std::async(std::launch::async, [&] { return CrHandshake::serve(*server, in(CrHandshake::defaultTimeout)); });
    ASSERT_TRUE(client->send(Cr::createRequest(s_user)));
    UniParListC challenge, reply;
    ASSERT_TRUE(CrHandshake::receiveUntil(*client, challenge, in(std::chrono::seconds(5))));
    ASSERT_TRUE(client->send(capturedResponse));
    ASSERT_TRUE(CrHandshake::receiveUntil(*client, reply, in(std::chrono::seconds(5))));
    EXPECT_FALSE(Cr::checkReply(reply));
    EXPECT_EQ(outcome.get(), CrHandshake::Outcome::Refused);
}

TEST_F(LoginTest, RepeatedFailuresFromOneAddressAreSlowedDown)
{
    AuthThrottle::Settings settings;
    settings.freeFailures = 1;
    settings.firstDelay = std::chrono::milliseconds(400);
    AuthThrottle throttle(settings);
    login(s_user, "wrong", &throttle);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(login(s_user, "wrong", &throttle).first, CrHandshake::Outcome::Refused);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(400));
    EXPECT_EQ(login(s_user, s_password, &throttle).first, CrHandshake::Outcome::Accepted);
    EXPECT_EQ(throttle.delayFor("127.0.0.1").count(), 0) << "a success forgets the failures";
}

TEST_F(LoginTest, OnlyLoginMessagesAreAcceptedBeforeLogin)
{
    UniParListC command;
    command.insert(0, 5u); // a status request
    UniParListC compressed(UniParListC::compressedVersion);
    compressed.insert(0, 1u);
    UniParListC oversized = Cr::createRequest(s_user);
    oversized.insert(200, std::vector<char>(5000, 'x'));
    for (const UniParListC* first : { &command, &compressed, &oversized }) {
        auto client = connect();
        auto server = acceptOne(*m_listener);
        ASSERT_TRUE(client && server);
        client->setMaxFrameLength(WireLimits::maxFrameLength);
        auto outcome = std::async(
            std::launch::async, [&] { return CrHandshake::serve(*server, in(CrHandshake::defaultTimeout)); });
        ASSERT_TRUE(client->send(*first));
        EXPECT_EQ(outcome.get(), CrHandshake::Outcome::Failed);
    }
}

TEST_F(LoginTest, AClientRefusesAHostileServerWithoutHashing)
{
    auto client = connect();
    auto server = acceptOne(*m_listener);
    ASSERT_TRUE(client && server);
    const std::uint64_t before = Cr::keyDerivations();
    std::thread hostileServer([&] {
        UniParListC request;
        if (CrHandshake::receiveUntil(*server, request, in(std::chrono::seconds(5))))
            server->send(challengeWithSalt("$2y$31$.vGA1O9wmRjrwAVXD98HNO"));
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(CrHandshake::connect(*client, s_user, s_password, in(CrHandshake::defaultTimeout)), 2);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    hostileServer.join();
    EXPECT_EQ(Cr::keyDerivations(), before);
}

TEST_F(LoginTest, ASilentPeerMeetsTheDeadlineAndDelaysNobodyElse)
{
    std::atomic<int> finished { 0 };
    HandshakePool::Settings settings;
    settings.maxPending = 2;
    settings.timeout = std::chrono::milliseconds(3000);
    HandshakePool pool(nullptr, settings, [&](const ConnectionSocket&, CrHandshake::Outcome) { ++finished; });

    RawPeer silent(ListenSocket::IPv4, m_listener->port());
    ASSERT_TRUE(silent.connected());
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(pool.start(acceptOne(*m_listener)));

    auto client = connect();
    ASSERT_TRUE(client);
    ASSERT_TRUE(pool.start(acceptOne(*m_listener)));
    // The pool is full: a third connection is dropped at once.
    auto extra = connect();
    EXPECT_FALSE(pool.start(acceptOne(*m_listener)));

    EXPECT_EQ(CrHandshake::connect(*client, s_user, s_password, in(CrHandshake::defaultTimeout)), 0);
    ASSERT_TRUE(testsupport::eventually([&] { return finished >= 1; }));
    auto authenticated = pool.takeAuthenticated();
    ASSERT_TRUE(authenticated);
    EXPECT_EQ(pool.pending(), 1u) << "the silent peer is still being waited for";

    // The authenticated connection carries ordinary traffic.
    UniParListC request, received;
    request.insert(0, 5u);
    ASSERT_TRUE(client->send(request));
    EXPECT_GT(recvWithin(*authenticated, received), 0);

    ASSERT_TRUE(testsupport::eventually([&] { return finished >= 2; }));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(3000 + 4000));
    EXPECT_FALSE(pool.takeAuthenticated());
}

TEST_F(LoginTest, DestroyingThePoolCutsRunningLoginsShort)
{
    RawPeer silent(ListenSocket::IPv4, m_listener->port());
    ASSERT_TRUE(silent.connected());
    const auto started = std::chrono::steady_clock::now();
    {
        HandshakePool pool(nullptr, HandshakePool::Settings { 4, std::chrono::milliseconds(60'000) });
        ASSERT_TRUE(pool.start(acceptOne(*m_listener)));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

} // namespace
