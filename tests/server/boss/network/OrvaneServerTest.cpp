// The stand-alone server program, started as a child process on loopback and
// spoken to over real TCP: login, hostile peers, many clients, a client that
// never reads, the ways it stops, and what it refuses to do.

#include "NetworkTestSupport.h"
#include "ServerProcessSupport.h"

#include "boss/network/CrAuthentication.h"
#include "serialization/FileMessages.h"
#include "support/Otf2ArchiveWriter.h"
#include "support/TempDir.h"

#include "serialization/CtpError.h"
#include "serialization/Frame.h"
#include "serialization/OpenTraceMessages.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

namespace {

using namespace servertest;

// A running server with its credentials.
struct Running {
    explicit Running(std::vector<std::string> extra = {})
        : process([&] {
            std::vector<std::string> arguments { "--ports", "0", "--workers", "2" };
            arguments.insert(arguments.end(), extra.begin(), extra.end());
            return arguments;
        }())
    {
        port = process.port();
        user = process.user();
    }
    ServerProcess process;
    std::uint16_t port = 0;
    std::string user;
};

int loginResult(std::uint16_t port, const std::string& user, const std::string& password)
{
    int result = -1;
    login(port, user, password, &result);
    return result;
}

std::string listFrame(const UniParListC& list)
{
    const std::vector<char> bytes = Frame::encode(list);
    return std::string(bytes.begin(), bytes.end());
}

// Sends a request on one connection and a response computed for another
// connection's challenge: the result of the login.
int loginWithForeignProof(std::uint16_t port, const std::string& user, const std::string& password)
{
    auto victim = connectLoopback(port);
    auto thief = connectLoopback(port);
    if (!victim || !thief)
        return -1;
    victim->send(CrAuthentication::createRequest(user));
    thief->send(CrAuthentication::createRequest(user));
    const std::optional<UniParListC> victimChallenge = receiveWithin(*victim);
    const std::optional<UniParListC> thiefChallenge = receiveWithin(*thief);
    if (!victimChallenge || !thiefChallenge)
        return -1;
    // The proof is right, but for the other connection's challenge.
    thief->send(CrAuthentication::createResponse(*victimChallenge, password));
    const std::optional<UniParListC> reply = receiveWithin(*thief);
    if (!reply)
        return 2;
    return CrAuthentication::checkReply(*reply) ? 0 : 3;
}

// Logs in over a raw peer, so that the test can send any bytes afterwards.
bool rawLogin(nettest::RawPeer& peer, const std::string& user, const std::string& password)
{
    const timeval wait { 10, 0 };
    ::setsockopt(peer.fd(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    const auto readFrame = [&peer]() -> std::optional<UniParListC> {
        const auto readAll = [&peer](char* into, std::size_t size) {
            for (std::size_t done = 0; done < size;) {
                const long got = ::recv(peer.fd(), into + done, size - done, 0);
                if (got <= 0)
                    return false;
                done += static_cast<std::size_t>(got);
            }
            return true;
        };
        char header[Frame::headerSize];
        if (!readAll(header, sizeof header))
            return std::nullopt;
        std::vector<char> body(Frame::readLength(header, 4096) - Frame::headerSize);
        if (!readAll(body.data(), body.size()))
            return std::nullopt;
        return Frame::decodeBody(body);
    };
    if (!peer.send(listFrame(CrAuthentication::createRequest(user))))
        return false;
    const std::optional<UniParListC> challenge = readFrame();
    if (!challenge || !peer.send(listFrame(CrAuthentication::createResponse(*challenge, password))))
        return false;
    const std::optional<UniParListC> reply = readFrame();
    return reply && CrAuthentication::checkReply(*reply);
}

TEST(OrvaneServerTest, LoginsAreCheckedAndALoggedInClientIsAnswered)
{
    Running server;
    ASSERT_NE(server.port, 0) << server.process.errors();
    const std::string password = server.process.password();
    ASSERT_FALSE(password.empty()) << server.process.output();

    struct Row {
        const char* name;
        std::function<int()> attempt;
        int expected;
    };
    const std::vector<Row> rows = {
        { "wrong password", [&] { return loginResult(server.port, server.user, password + "x"); }, 3 },
        { "wrong user", [&] { return loginResult(server.port, server.user + "x", password); }, 3 },
        { "proof for another challenge", [&] { return loginWithForeignProof(server.port, server.user, password); }, 3 },
        { "right password", [&] { return loginResult(server.port, server.user, password); }, 0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.attempt(), row.expected);
    }

    auto client = login(server.port, server.user, password);
    ASSERT_TRUE(client);
    EXPECT_TRUE(answersCapabilities(*client, 11));
    // The refused logins were reported as such.
    EXPECT_NE(server.process.output().find("Authorizing client: failed"), std::string::npos);
}

// Hostile bytes, sent before login and again by a logged-in client: the
// process lives, stays small and lets the next client in at once.
TEST(OrvaneServerTest, HostileClientsDoNotHurtTheServer)
{
    Running server;
    ASSERT_NE(server.port, 0) << server.process.errors();
    const std::string password = server.process.password();

    UniParListC keyZeroText;
    keyZeroText.insert(0, std::string("capabilities"));
    keyZeroText.insert(3, 1);
    const std::vector<std::pair<const char*, std::string>> rows = {
        { "header then silence", nettest::frameHeader(1000) },
        { "length 2^31-1", nettest::frameHeader(0x7FFFFFFF) + std::string(64, 'x') },
        { "wrong lead byte", nettest::frameHeader(16, 0x07) + std::string(11, '\0') },
        { "bytes that do not parse", nettest::frame(nettest::listHeader() + std::string(40, '\xC1')) },
        { "key 0 as a string", listFrame(keyZeroText) },
    };

    const long rssBefore = server.process.status("VmRSS");
    ASSERT_GT(rssBefore, 0);
    // Every peer stays connected until the end of the test.
    std::vector<std::unique_ptr<nettest::RawPeer>> peers;
    for (const bool loggedIn : { false, true }) {
        for (const auto& [name, bytes] : rows) {
            SCOPED_TRACE(std::string(name) + (loggedIn ? " after login" : " before login"));
            auto peer = std::make_unique<nettest::RawPeer>(ListenSocket::IPv4, server.port);
            ASSERT_TRUE(peer->connected());
            if (loggedIn) {
                ASSERT_TRUE(rawLogin(*peer, server.user, password));
            }
            peer->send(bytes);
            peers.push_back(std::move(peer));

            EXPECT_TRUE(server.process.alive()) << server.process.errors();
            const auto start = Clock::now();
            auto next = login(server.port, server.user, password);
            ASSERT_TRUE(next);
            // Served while the hostile peer stalls: well under a second when
            // the machine is idle; the bound leaves room for a loaded one.
            EXPECT_LT(Clock::now() - start, 3s);
            EXPECT_TRUE(answersCapabilities(*next, static_cast<int>(peers.size())));
        }
    }
    EXPECT_TRUE(server.process.alive()) << server.process.errors();
    EXPECT_LT(server.process.status("VmRSS") - rssBefore, 64 * 1024) << "kB grown";
}

// Fills a logged-in connection with status requests and never reads the
// replies, until the server has stopped taking requests for a while: it is
// then stuck sending to this peer, which keeps its connection open.
void stopReading(nettest::RawPeer& peer)
{
    const std::string frame = listFrame(request(Ctp::STATUS, 1));
    std::size_t offset = 0;
    auto lastProgress = Clock::now();
    const auto deadline = Clock::now() + 30s;
    while (Clock::now() - lastProgress < 500ms && Clock::now() < deadline) {
        const long sent = ::send(peer.fd(), frame.data() + offset, frame.size() - offset, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent > 0) {
            offset = (offset + static_cast<std::size_t>(sent)) % frame.size();
            lastProgress = Clock::now();
        } else {
            std::this_thread::sleep_for(5ms);
        }
    }
}

// Silent peers, peers that log in at once, and one that never reads:
// none of them stops the others, and the ways the server stops finish in
// time with all of them still connected.
struct StopCase {
    const char* name;
    bool bySignal;
};

void PrintTo(const StopCase& stop, std::ostream* out)
{
    *out << stop.name;
}

class OrvaneServerStopTest : public testing::TestWithParam<StopCase> { };

TEST_P(OrvaneServerStopTest, ManyClientsAndAClientThatNeverReads)
{
    Running server;
    ASSERT_NE(server.port, 0) << server.process.errors();
    const std::string password = server.process.password();

    constexpr int clients = 64;
    constexpr int silentEvery = 8;
    std::vector<std::unique_ptr<nettest::RawPeer>> silent;
    std::vector<std::future<std::unique_ptr<ConnectionSocket>>> logins;
    for (int i = 0; i < clients; ++i) {
        if (i % silentEvery == 0)
            continue;
        logins.push_back(std::async(std::launch::async, [&, i] {
            auto client = login(server.port, server.user, password);
            const bool answered = client && answersCapabilities(*client, 100 + i);
            return answered ? std::move(client) : nullptr;
        }));
    }
    for (int i = 0; i < clients; i += silentEvery)
        silent.push_back(std::make_unique<nettest::RawPeer>(ListenSocket::IPv4, server.port));
    std::vector<std::unique_ptr<ConnectionSocket>> served;
    for (auto& pending : logins) {
        auto client = pending.get();
        EXPECT_TRUE(client);
        served.push_back(std::move(client));
    }

    nettest::RawPeer stuck(ListenSocket::IPv4, server.port);
    ASSERT_TRUE(rawLogin(stuck, server.user, password));
    stopReading(stuck);
    EXPECT_TRUE(server.process.alive());

    // The others are still served while the stuck session waits to send.
    {
        const auto start = Clock::now();
        auto other = login(server.port, server.user, password);
        ASSERT_TRUE(other);
        EXPECT_TRUE(answersCapabilities(*other, 9));
        EXPECT_LT(Clock::now() - start, 3s);
        if (!GetParam().bySignal) {
            ASSERT_TRUE(other->send(request(Ctp::SHUTDOWN, 10)));
        }
    }
    const auto stopAt = Clock::now();
    if (GetParam().bySignal)
        server.process.signal(SIGTERM);
    // The server cuts every connection a second after the stop and ends
    // well within 5 s on an idle machine; the bound leaves room for a
    // loaded one ending 57 sessions' threads.
    const std::optional<int> status = server.process.waitExit(10s);
    ASSERT_TRUE(status) << "still running 10 s after the stop";
    EXPECT_LT(Clock::now() - stopAt, 10s);
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0) << server.process.errors();
}

INSTANTIATE_TEST_SUITE_P(Stops, OrvaneServerStopTest,
    testing::Values(StopCase { "ShutdownCommand", false }, StopCase { "Sigterm", true }),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

TEST(OrvaneServerTest, WithoutAuthenticationOnlyLoopbackIsServed)
{
    {
        ServerProcess refused({ "--ports", "0", "--auth", "none", "--bind", "0.0.0.0" });
        const std::optional<int> status = refused.waitExit(10s);
        ASSERT_TRUE(status);
        EXPECT_EQ(WEXITSTATUS(*status), 2);
        EXPECT_NE(refused.errors().find("--auth none is allowed only with a loopback address"), std::string::npos)
            << refused.errors();
    }
    ServerProcess open({ "--ports", "0", "--workers", "1", "--auth", "none" });
    const std::uint16_t port = open.port();
    ASSERT_NE(port, 0) << open.errors();
    auto client = connectLoopback(port);
    ASSERT_TRUE(client);
    client->setMaxFrameLength(WireLimits::maxFrameLength);
    EXPECT_TRUE(answersCapabilities(*client, 3));
    ASSERT_TRUE(client->send(request(Ctp::SHUTDOWN, 4)));
    EXPECT_TRUE(open.waitExit(5s));
}

// Listening on every address works with a password, with a warning that
// traffic after login is plain TCP; clients still come in over loopback.
TEST(OrvaneServerTest, ANonLoopbackBindWarnsThatTrafficIsPlain)
{
    Running server({ "--bind", "*" });
    ASSERT_NE(server.port, 0) << server.process.errors();
    EXPECT_TRUE(server.process.waitForError("Warning: The server listens on a non-loopback address"))
        << server.process.errors();
    auto client = login(server.port, server.user, server.process.password());
    ASSERT_TRUE(client);
    EXPECT_TRUE(answersCapabilities(*client, 5));
}

// Output that is not a terminal never carries the password: it goes to a
// file only the user can read, which goes away with the server.
TEST(OrvaneServerTest, ThePasswordNeverAppearsInRedirectedOutput)
{
    std::string path;
    {
        Running server;
        ASSERT_NE(server.port, 0) << server.process.errors();
        const std::string password = server.process.password();
        ASSERT_EQ(password.size(), 12u);
        path = *server.process.waitForLine("Password file: ");
        struct stat info { };
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        ASSERT_TRUE(login(server.port, server.user, password));
        server.process.signal(SIGINT);
        ASSERT_TRUE(server.process.waitExit(5s));
        EXPECT_EQ(server.process.output().find(password), std::string::npos);
        EXPECT_EQ(server.process.errors().find(password), std::string::npos);
    }
    struct stat info { };
    EXPECT_NE(::stat(path.c_str(), &info), 0) << "the password file was left behind";
}

// The password file goes to $XDG_RUNTIME_DIR when that is a folder the
// server can write to, else to the temporary folder; a stop by SIGTERM
// removes it.
TEST(OrvaneServerTest, ThePasswordFilePrefersTheRuntimeFolder)
{
    const testsupport::TempDir dir;
    const std::filesystem::path runtime = dir.path() / "runtime";
    const std::filesystem::path temporary = dir.path() / "tmp";
    std::filesystem::create_directories(runtime);
    std::filesystem::create_directories(temporary);
    struct Row {
        const char* name;
        std::string runtimeSetting;
        std::filesystem::path expectedFolder;
    };
    const std::vector<Row> rows = {
        { "runtime folder", runtime.string(), runtime },
        { "empty runtime setting", "", temporary },
        { "missing runtime folder", (dir.path() / "absent").string(), temporary },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string path;
        {
            ServerProcess server({ "--ports", "0", "--workers", "1" },
                { "env", "XDG_RUNTIME_DIR=" + row.runtimeSetting, "TMPDIR=" + temporary.string() });
            ASSERT_NE(server.port(), 0) << server.errors();
            path = server.waitForLine("Password file: ").value_or("");
            EXPECT_EQ(std::filesystem::path(path).parent_path(), row.expectedFolder) << path;
            EXPECT_TRUE(std::filesystem::exists(path)) << path;
            server.signal(SIGTERM);
            const std::optional<int> status = server.waitExit(10s);
            ASSERT_TRUE(status);
            EXPECT_EQ(WEXITSTATUS(*status), 0) << server.errors();
        }
        EXPECT_FALSE(std::filesystem::exists(path)) << "the password file was left behind: " << path;
    }
}

TEST(OrvaneServerTest, TheOperatorsPasswordComesFromAFile)
{
    char name[] = "/tmp/orvane-test-password-XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    const std::string password = "operator-chosen secret";
    ASSERT_EQ(::write(fd, (password + "\n").data(), password.size() + 1), static_cast<ssize_t>(password.size() + 1));
    ::close(fd);
    {
        Running server({ "--password-file", name });
        ASSERT_NE(server.port, 0) << server.process.errors();
        EXPECT_EQ(loginResult(server.port, server.user, password), 0);
        EXPECT_EQ(loginResult(server.port, server.user, "random guess"), 3);
        EXPECT_EQ(server.process.output().find("Password"), std::string::npos) << server.process.output();
        EXPECT_EQ(server.process.output().find(password), std::string::npos);
    }
    ::unlink(name);
}

// A user without an entry in the user database, and without "USER", logs
// in as "orvane"; the server says so.
TEST(OrvaneServerTest, AUserWithoutPasswdEntryIsCalledOrvane)
{
    constexpr uid_t strangerId = 4242;
    if (::geteuid() != 0 || ::getpwuid(strangerId) || ::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root, setpriv and a user id without a passwd entry";
    const std::string id = std::to_string(strangerId);
    ServerProcess server({ "--ports", "0", "--workers", "1" },
        { "setpriv", "--reuid", id, "--regid", id, "--clear-groups", "env", "-u", "USER" });
    const std::uint16_t port = server.port();
    ASSERT_NE(port, 0) << server.errors();
    EXPECT_EQ(server.user(), "orvane");
    EXPECT_TRUE(server.waitForError("Warning: Could not determine the user name. Using default name (orvane) instead."))
        << server.errors();
    EXPECT_EQ(loginResult(port, "orvane", server.password()), 0);
}

// Command lines that end the program at once, and how.
TEST(OrvaneServerTest, CommandLinesThatEndAtOnce)
{
    auto taken = ListenSocket::create(0, ListenSocket::IPv4, "127.0.0.1");
    ASSERT_TRUE(taken);
    const std::string takenPort = std::to_string(taken->port());
    struct Row {
        std::vector<std::string> arguments;
        int exitCode;
        std::string text; // in standard output or standard error
    };
    const std::vector<Row> rows = {
        { { "--help" }, 0, "Usage: OrvaneServer" },
        { { "--version" }, 0, "OrvaneServer 10.8.1" },
        { { "--workers", "0" }, 2, "--workers needs a number" },
        { { "--ports", "30010-30000" }, 2, "--ports needs a port or a range" },
        { { "--auth", "maybe" }, 2, "--auth is either" },
        { { "--password-file", "/nonexistent/password" }, 2, "Cannot read the password file" },
        { { "--frobnicate" }, 2, "Unknown option" },
        { { "--auth", "none", "--bind", "::" }, 2, "--auth none is allowed only with a loopback address" },
        { { "--auth", "none", "--bind", "*" }, 2, "--auth none is allowed only with a loopback address" },
        { { "--workers", "1", "--ports", takenPort }, 1, "Error: Failed to listen to network port " + takenPort },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments.front());
        ServerProcess process(row.arguments);
        const std::optional<int> status = process.waitExit(20s);
        ASSERT_TRUE(status);
        EXPECT_EQ(WEXITSTATUS(*status), row.exitCode);
        EXPECT_NE((process.output() + process.errors()).find(row.text), std::string::npos)
            << process.output() << process.errors();
    }
}

} // namespace

namespace {

bool fileExistsOnServer(ConnectionSocket& connection, const std::string& path, std::int32_t queryRef)
{
    UniParListC list = request(Ctp::GET_FILE_STATUS, queryRef);
    list.insert(Ctp::RequestKey::Payload, Ctp::FileStatus::ClientRequest { path });
    EXPECT_TRUE(connection.send(list));
    const std::optional<UniParListC> reply = receiveWithin(connection);
    EXPECT_TRUE(reply);
    if (!reply || !reply->contains(Ctp::ReplyKey::Payload))
        return false;
    return dynamic_cast<const MsgPack&>(reply->at(Ctp::ReplyKey::Payload)).as<Ctp::FileStatus::ServerReply>().exists;
}

namespace fs = std::filesystem;

// Clients reach the files below the --root directories and nothing else:
// a file outside answers as a missing one.
TEST(OrvaneServerTest, FilesAreServedOnlyBelowTheRoots)
{
    testsupport::TempDir served;
    testsupport::TempDir other;
    std::ofstream(served.path() / "inside.osettings") << "x";
    std::ofstream(other.path() / "outside.osettings") << "x";
    Running server({ "--root", served.path().string() });
    ASSERT_NE(server.port, 0) << server.process.errors();
    EXPECT_NE(server.process.output().find("Serving files below: " + fs::canonical(served.path()).string()),
        std::string::npos);
    auto client = login(server.port, server.user, server.process.password());
    ASSERT_TRUE(client);
    EXPECT_TRUE(fileExistsOnServer(*client, (served.path() / "inside.osettings").string(), 1));
    EXPECT_FALSE(fileExistsOnServer(*client, (other.path() / "outside.osettings").string(), 2));
    EXPECT_FALSE(fileExistsOnServer(
        *client, (served.path() / ".." / other.path().filename() / "outside.osettings").string(), 3));
}

} // namespace

namespace {

// The reply to an open of path: the error type and text, or type -1 for a
// trace that opened. Lists of other requests (thumbnails) are passed over.
std::pair<std::int64_t, std::string> openOnServer(
    ConnectionSocket& connection, const std::string& path, std::int32_t queryRef)
{
    UniParListC list = request(Ctp::OPEN_TRACE, queryRef);
    list.insert(Ctp::RequestKey::Payload, Ctp::OpenTrace::ClientRequest { path, false });
    EXPECT_TRUE(connection.send(list));
    for (;;) {
        const std::optional<UniParListC> reply = receiveWithin(connection);
        if (!reply)
            return { -2, "no reply" };
        if (reply->find<std::int32_t>(Ctp::ReplyKey::QueryReference) != queryRef)
            continue;
        if (reply->find<std::int32_t>(Ctp::ReplyKey::Status) != 1)
            return { -1, "" };
        return { reply->find<std::int32_t>(Ctp::ReplyKey::ErrorCode).value_or(0),
            reply->find<std::string>(Ctp::ReplyKey::ErrorMessage).value_or("") };
    }
}

std::string writeTrace(const fs::path& dir)
{
    otf2test::Otf2ArchiveWriter w;
    w.region({ .id = 1, .name = "main" });
    w.locationGroup({ .id = 0, .name = "MPI Rank 0" });
    w.location({ .id = 0, .name = "Master thread", .group = 0 });
    w.enter(0, 10, 1).leave(0, 20, 1);
    return w.write(dir / "archive").string();
}

// Traces open only below the --root directories too; one outside answers
// exactly as a missing one, whatever it is. The texts name the file; where
// the server failed is in its log only.
TEST(OrvaneServerTest, TracesOpenOnlyBelowTheRoots)
{
    testsupport::TempDir served;
    testsupport::TempDir other;
    const std::string inside = writeTrace(served.path());
    const std::string outside = writeTrace(other.path());
    const std::string notes = (served.path() / "notes.txt").string();
    std::ofstream(notes) << "no trace";
    fs::create_symlink(other.path() / "archive", served.path() / "link");
    Running server({ "--root", served.path().string() });
    ASSERT_NE(server.port, 0) << server.process.errors();
    auto client = login(server.port, server.user, server.process.password());
    ASSERT_TRUE(client);

    const auto missing = [](const std::string& path) {
        return std::pair<std::int64_t, std::string> { Ctp::Error::FileDoesNotExist,
            "Cannot open '" + path + "': the file does not exist." };
    };
    const std::string escape = (served.path() / ".." / other.path().filename() / "archive" / "traces.otf2").string();
    const std::string linked = (served.path() / "link" / "traces.otf2").string();
    const std::string absent = (served.path() / "absent" / "traces.otf2").string();
    EXPECT_EQ(openOnServer(*client, outside, 1), missing(outside));
    EXPECT_EQ(openOnServer(*client, escape, 2), missing(escape));
    EXPECT_EQ(openOnServer(*client, linked, 3), missing(linked));
    EXPECT_EQ(openOnServer(*client, "/etc/passwd", 4), missing("/etc/passwd"));
    EXPECT_EQ(openOnServer(*client, absent, 5), missing(absent));

    EXPECT_EQ(openOnServer(*client, notes, 6),
        (std::pair<std::int64_t, std::string> {
            Ctp::Error::UnknownTraceFormat, "'" + notes + "' is not a trace file this server can read." }));
    EXPECT_TRUE(server.process.waitForError("worker::session::openTrace failed on Rank"));

    EXPECT_EQ(openOnServer(*client, inside, 7), (std::pair<std::int64_t, std::string> { -1, "" }));
}

} // namespace
