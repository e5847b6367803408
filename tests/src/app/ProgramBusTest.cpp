// The program on the session bus, as a remote-control client sees it: gdbus
// talks to the built program started in a bus of its own.

#include "ProgramProcess.h"

#include <QProcess>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using programtest::environmentWithHome;
using programtest::programPath;
using programtest::threadsNamed;

constexpr int clientDeadlineMs = 20000;

struct BusReply {
    int exitCode = -1;
    QString out;
};

BusReply runGdbus(const QStringList& arguments)
{
    QProcess client;
    client.start(QStringLiteral("gdbus"), arguments);
    BusReply reply;
    if (!client.waitForFinished(clientDeadlineMs)) {
        client.kill();
        client.waitForFinished();
        return reply;
    }
    reply.exitCode = client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
    reply.out = QString::fromUtf8(client.readAllStandardOutput()).trimmed();
    return reply;
}

BusReply callProgram(const QString& method, const QStringList& arguments = {})
{
    return runGdbus(QStringList { "call", "--session", "--timeout", "20", "--dest", "org.orvane.viewer",
                        "--object-path", "/org/orvane/viewer", "--method", "org.orvane.viewer." + method, "--" }
        + arguments);
}

BusReply busNames()
{
    return runGdbus({ "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
        "--method", "org.freedesktop.DBus.ListNames" });
}

class ProgramOnTheBus : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        ASSERT_TRUE(QFile::exists(programPath())) << programPath().toStdString();
        ASSERT_FALSE(qgetenv("DBUS_SESSION_BUS_ADDRESS").isEmpty()) << "runs inside dbus-run-session";
        // One worker keeps the start quick.
        QSettings settings(m_home.filePath(QStringLiteral("config/Kalvo/Orvane.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("automaticallyServerParallelism"), false);
        settings.setValue(QStringLiteral("serverParallelism"), 1);
        programtest::markReleaseNotesRead(settings);
        settings.sync();
        m_program.setProcessEnvironment(environmentWithHome(m_home));
    }

    void TearDown() override
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished(5000);
        }
    }

    QTemporaryDir m_home;
    QProcess m_program;
};

TEST_F(ProgramOnTheBus, AnswersAndQuitsWhenAsked)
{
    m_program.start(programPath());
    ASSERT_TRUE(m_program.waitForStarted(10000));
    BusReply hello;
    // The program answers once it has put itself on the bus.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            hello = callProgram(QStringLiteral("hello"), { QStringLiteral("test") });
            return hello.exitCode == 0 || m_program.state() == QProcess::NotRunning;
        },
        clientDeadlineMs));
    EXPECT_EQ(hello.out, QStringLiteral("('Hello test',)"));
    EXPECT_EQ(callProgram(QStringLiteral("quit")).out, QStringLiteral("(true,)"));
    ASSERT_TRUE(m_program.waitForFinished(5000));
    EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_program.exitCode(), 0);
    EXPECT_EQ(programtest::withoutPlatformRemarks(m_program.readAllStandardError()), QByteArray());
}

TEST_F(ProgramOnTheBus, StaysOffTheBusWhenTold)
{
    m_program.start(programPath(), { QStringLiteral("--no-dbus") });
    ASSERT_TRUE(m_program.waitForStarted(10000));
    // The remote control would have been put on the bus right after the
    // internal server started.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return threadsNamed(m_program.processId(), QStringLiteral("RpcProgress")) == 2; }, clientDeadlineMs));
    const BusReply names = busNames();
    ASSERT_EQ(names.exitCode, 0);
    EXPECT_FALSE(names.out.contains(QStringLiteral("org.orvane.viewer"))) << names.out.toStdString();
    EXPECT_NE(callProgram(QStringLiteral("hello"), { QStringLiteral("test") }).exitCode, 0);

    // It runs on without the bus until told to end.
    ASSERT_EQ(::kill(static_cast<pid_t>(m_program.processId()), SIGTERM), 0);
    ASSERT_TRUE(m_program.waitForFinished(5000));
    EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_program.exitCode(), 0);
}

} // namespace
