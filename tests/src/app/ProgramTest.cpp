// The program as a user starts it: the built executable in a process of its
// own, with a home folder of its own.
#include "ProgramProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace {

using programtest::environmentWithHome;
using programtest::programPath;
using programtest::threadsNamed;
using programtest::withoutPlatformRemarks;

class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        ASSERT_TRUE(QFile::exists(programPath())) << programPath().toStdString();
        m_process.setProcessEnvironment(environmentWithHome(m_home));
    }

    void TearDown() override
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // The application settings the program reads at start.
    void storeSetting(const QString& key, const QVariant& value)
    {
        QSettings settings(m_home.filePath(QStringLiteral("config/Kalvo/Orvane.ini")), QSettings::IniFormat);
        settings.setValue(key, value);
    }

    // Runs the program to its end; false when it does not end in time.
    bool runToEnd(const QStringList& arguments)
    {
        m_process.start(programPath(), arguments);
        return m_process.waitForFinished(30000);
    }

    void start(const QString& program, const QStringList& arguments)
    {
        QSettings settings(m_home.filePath(QStringLiteral("config/Kalvo/Orvane.ini")), QSettings::IniFormat);
        programtest::markReleaseNotesRead(settings);
        settings.sync();
        m_process.start(program, arguments);
        ASSERT_TRUE(m_process.waitForStarted(10000));
    }

    // Waits until the internal server's threads are up.
    bool serverRunning(int workers)
    {
        // One progress thread for the boss and each worker.
        return QTest::qWaitFor(
            [&] { return threadsNamed(m_process.processId(), QStringLiteral("RpcProgress")) == workers + 1; }, 20000);
    }

    QTemporaryDir m_home;
    QProcess m_process;
};

TEST_F(ProgramRun, HelpAndVersionAnswerAndEnd)
{
    ASSERT_TRUE(runToEnd({ QStringLiteral("--bogus"), QStringLiteral("-h"), QStringLiteral("trace.otf2") }));
    EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_process.exitCode(), 0);
    const QString help = QString::fromUtf8(m_process.readAllStandardOutput());
    EXPECT_TRUE(help.startsWith(QStringLiteral("\"--bogus\": unknown option. continue\norvane [options] [file ...]\n")))
        << help.toStdString();
    EXPECT_TRUE(help.endsWith(QStringLiteral(" -v   --version                   output version information\n\n")))
        << help.toStdString();
    EXPECT_TRUE(m_process.readAllStandardError().isEmpty());
    // Nothing was set up: not even the settings file.
    EXPECT_FALSE(QFile::exists(m_home.filePath(QStringLiteral("config/Kalvo/Orvane.ini"))));

    ASSERT_TRUE(runToEnd({ QStringLiteral("--version") }));
    EXPECT_EQ(m_process.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(m_process.readAllStandardOutput()).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 5) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Orvane 10.8.1 (aed5b855)"));
}

// Started with no trace, the program shows the open dialog; closing the
// application from there ends it normally. Named traces that cannot be opened
// (here: they are not there) leave the dialog too, rather than a program
// without any window.
struct OpenDialogStart {
    const char* name;
    QStringList traces;
};

class ProgramShowsTheOpenDialog : public ProgramRun, public ::testing::WithParamInterface<OpenDialogStart> { };

TEST_P(ProgramShowsTheOpenDialog, AtStart)
{
    // In the build folder, for a person to look at.
    const QString screenshot
        = QDir(QCoreApplication::applicationDirPath())
              .absoluteFilePath(
                  QStringLiteral("open-dialog-at-start%1.png").arg(GetParam().traces.isEmpty() ? "" : "-with-traces"));
    QFile::remove(screenshot);
    QProcessEnvironment environment = m_process.processEnvironment();
    environment.insert(QStringLiteral("ORVANE_SCREENSHOT_ON_START"), screenshot);
    m_process.setProcessEnvironment(environment);
    start(programPath(), QStringList { QStringLiteral("--no-dbus") } + GetParam().traces);

    QImage image;
    ASSERT_TRUE(QTest::qWaitFor([&] { return image.load(screenshot); }, 30000));
    // The dialog's frame: wider than high, large enough for the file list.
    EXPECT_GE(image.width(), 600);
    EXPECT_GE(image.height(), 400);
    // Not blank: the list, the buttons and the text bring many colours.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4)
            colours.insert(image.pixel(x, y));
    }
    EXPECT_GT(colours.size(), 8);

    ASSERT_EQ(::kill(static_cast<pid_t>(m_process.processId()), SIGTERM), 0);
    ASSERT_TRUE(m_process.waitForFinished(5000));
    EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_process.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Starts, ProgramShowsTheOpenDialog,
    ::testing::Values(OpenDialogStart { "without_traces", {} },
        OpenDialogStart { "with_traces", { QStringLiteral("a.otf2"), QStringLiteral("b.json") } }),
    [](const ::testing::TestParamInfo<OpenDialogStart>& info) { return std::string(info.param.name); });

// A trace named on the command line that is not there: the open dialog comes
// with a message saying so, the program keeps running, and ending it still
// ends it normally and in time.
TEST_F(ProgramRun, AMissingNamedTraceIsSaidAndTheOpenDialogStays)
{
    const QString first
        = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("missing-trace-at-start.png"));
    const QString second
        = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("missing-trace-at-start-2.png"));
    QFile::remove(first);
    QFile::remove(second);
    QProcessEnvironment environment = m_process.processEnvironment();
    environment.insert(QStringLiteral("ORVANE_SCREENSHOT_ON_START"), first);
    m_process.setProcessEnvironment(environment);
    start(programPath(), { QStringLiteral("--no-dbus"), QStringLiteral("/no/such/file.otf2") });

    QImage dialog;
    QImage message;
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.load(first) && message.load(second); }, 30000));
    EXPECT_EQ(dialog.text(QStringLiteral("Title")), QStringLiteral("Open File"));
    EXPECT_GE(dialog.width(), 600);
    EXPECT_EQ(message.text(QStringLiteral("Title")), QStringLiteral("Opening a Trace"));
    EXPECT_EQ(message.text(QStringLiteral("Text")), QStringLiteral("The file \"/no/such/file.otf2\" does not exist."));
    EXPECT_EQ(m_process.state(), QProcess::Running);

    ASSERT_EQ(::kill(static_cast<pid_t>(m_process.processId()), SIGTERM), 0);
    ASSERT_TRUE(m_process.waitForFinished(5000));
    EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_process.exitCode(), 0);
}

class ProgramTermination : public ProgramRun, public ::testing::WithParamInterface<int> { };

// A normal start runs the internal server until the program is asked to end;
// it then ends normally, the server shut down (an overdue server aborts).
TEST_P(ProgramTermination, EndsCleanlyWithTheServer)
{
    storeSetting(QStringLiteral("automaticallyServerParallelism"), false);
    storeSetting(QStringLiteral("serverParallelism"), 2);
    start(programPath(), { QStringLiteral("--unknown"), QStringLiteral("--no-dbus"), QStringLiteral("a.otf2") });
    ASSERT_TRUE(serverRunning(2));
    EXPECT_GE(threadsNamed(m_process.processId(), QStringLiteral("Orvane Library")), 1);
    ASSERT_EQ(::kill(static_cast<pid_t>(m_process.processId()), GetParam()), 0);
    ASSERT_TRUE(m_process.waitForFinished(5000));
    EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_process.exitCode(), 0);
    EXPECT_EQ(m_process.readAllStandardOutput(), QByteArray("\"--unknown\": unknown option. continue\n"));
    EXPECT_EQ(withoutPlatformRemarks(m_process.readAllStandardError()), QByteArray());
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramTermination, ::testing::Values(SIGTERM, SIGINT),
    [](const auto& info) { return info.param == SIGTERM ? std::string("SIGTERM") : std::string("SIGINT"); });

TEST_F(ProgramRun, AHugeServerParallelismIsClamped)
{
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    storeSetting(QStringLiteral("automaticallyServerParallelism"), false);
    storeSetting(QStringLiteral("serverParallelism"), 100000);
    start(programPath(), { QStringLiteral("--no-dbus") });
    EXPECT_TRUE(serverRunning(4 * cores)) << threadsNamed(m_process.processId(), QStringLiteral("RpcProgress"));
    ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
    ASSERT_TRUE(m_process.waitForFinished(5000));
    EXPECT_EQ(m_process.exitCode(), 0);
}

TEST_F(ProgramRun, WarnsAboutFewOpenFilesAndGoesOn)
{
    storeSetting(QStringLiteral("automaticallyServerParallelism"), false);
    storeSetting(QStringLiteral("serverParallelism"), 1);
    start(
        QStringLiteral("prlimit"), { QStringLiteral("--nofile=512:512"), programPath(), QStringLiteral("--no-dbus") });
    ASSERT_TRUE(serverRunning(1));
    ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
    ASSERT_TRUE(m_process.waitForFinished(5000));
    EXPECT_EQ(m_process.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(withoutPlatformRemarks(m_process.readAllStandardError())),
        QStringLiteral("Warning: The permitted number of open files per process is below 1024 on\n"
                       "your system. OrvaneServer's reading performance depends on this\n"
                       "value. Please, consider increasing it with the \"ulimit -n\" command.\n"));
}

} // namespace
