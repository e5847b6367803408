// The program started on real traces as a user starts it: each named trace
// gets a view of its own that loads to the end, pictured for a person to
// look at. Under an X server (xvfb-run) the program draws on it, else on the
// offscreen platform.
#include "ProgramProcess.h"

#include "StartScreenshot.h"
#include "support/TestData.h"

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
#include <string>
#include <vector>

namespace {

using programtest::environmentWithHome;
using programtest::programPath;

// Whether a picture shows more than a plain surface: menus, status bar and
// text bring several colours.
int colourCount(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    }
    return static_cast<int>(colours.size());
}

class ProgramOnTraces : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        ASSERT_TRUE(QFile::exists(programPath())) << programPath().toStdString();
        QProcessEnvironment environment = environmentWithHome(m_home);
        if (!qEnvironmentVariableIsEmpty("DISPLAY"))
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_environment = environment;
    }

    void TearDown() override
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // The screenshots go to the build folder, for a person to look at.
    static QString screenshotPath(const QString& name)
    {
        return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(name + QStringLiteral(".png"));
    }

    void start(const QString& screenshot, const QStringList& traces)
    {
        QSettings settings(m_home.filePath(QStringLiteral("config/Kalvo/Orvane.ini")), QSettings::IniFormat);
        programtest::markReleaseNotesRead(settings);
        settings.sync();
        m_environment.insert(QStringLiteral("ORVANE_SCREENSHOT_ON_START"), screenshot);
        m_process.setProcessEnvironment(m_environment);
        m_process.start(programPath(), QStringList { QStringLiteral("--no-dbus") } + traces);
        ASSERT_TRUE(m_process.waitForStarted(10000));
    }

    // Waits for the pictures of `count` windows, each removed beforehand.
    std::vector<QImage> pictures(const QString& first, int count)
    {
        std::vector<QImage> images(static_cast<std::size_t>(count));
        const bool all = QTest::qWaitFor(
            [&] {
                bool loaded = true;
                for (int number = 1; number <= count; ++number) {
                    QImage& image = images[static_cast<std::size_t>(number - 1)];
                    if (image.isNull())
                        image.load(StartScreenshot::picturePath(first, number));
                    loaded = loaded && !image.isNull();
                }
                return loaded;
            },
            120000);
        EXPECT_TRUE(all) << "not every window was pictured";
        return images;
    }

    void endsNormally()
    {
        ASSERT_EQ(::kill(static_cast<pid_t>(m_process.processId()), SIGTERM), 0);
        ASSERT_TRUE(m_process.waitForFinished(20000));
        EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_process.exitCode(), 0);
    }

    QTemporaryDir m_home;
    QProcessEnvironment m_environment;
    QProcess m_process;
};

// A loaded trace view: titled with its trace, loading at its end, the size
// of a document window and not blank.
void expectLoadedView(const QImage& image, const QString& trace)
{
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.text(QStringLiteral("Title")).contains(trace))
        << image.text(QStringLiteral("Title")).toStdString();
    EXPECT_TRUE(image.text(QStringLiteral("Title")).startsWith(QStringLiteral("Trace View")))
        << image.text(QStringLiteral("Title")).toStdString();
    EXPECT_EQ(image.text(QStringLiteral("Loading")), QStringLiteral("100"));
    EXPECT_GE(image.width(), 300);
    EXPECT_GE(image.height(), 200);
    EXPECT_GT(colourCount(image), 8);
}

struct NamedTrace {
    const char* name;
    const char* relative;
};

class ProgramOpensANamedTrace : public ProgramOnTraces, public ::testing::WithParamInterface<NamedTrace> { };

// The test data lie outside the program's home: the internal server answers
// for the whole file system, so the Chrome trace is recognised as well.
TEST_P(ProgramOpensANamedTrace, InAViewThatLoadsToTheEnd)
{
    const std::filesystem::path trace = testsupport::realTrace(GetParam().relative);
    if (trace.empty())
        return;
    const QString path = QString::fromStdString(trace.string());
    ASSERT_FALSE(path.startsWith(m_home.path()));
    const QString screenshot = screenshotPath(QStringLiteral("trace-view-%1").arg(GetParam().name));
    QFile::remove(screenshot);
    start(screenshot, { path });
    const std::vector<QImage> images = pictures(screenshot, 1);
    expectLoadedView(images[0], path);
    EXPECT_EQ(m_process.state(), QProcess::Running);
    endsNormally();
}

INSTANTIATE_TEST_SUITE_P(RealTraces, ProgramOpensANamedTrace,
    ::testing::Values(NamedTrace { "ping_pong", "real/ping-pong-otf2/traces.otf2" },
        NamedTrace { "chrome", "real/pytorch-alexnet/benchmark_result_2869224_1695835535_trace.json.gz" }),
    [](const ::testing::TestParamInfo<NamedTrace>& info) { return std::string(info.param.name); });

// Three traces on one command line: three views, one per trace, each loaded.
TEST_F(ProgramOnTraces, EachOfThreeNamedTracesGetsAViewOfItsOwn)
{
    const std::vector<std::string> relatives { "real/ping-pong-otf2/traces.otf2",
        "real/ping-pong-otf2-papi/traces.otf2",
        "real/pytorch-alexnet/benchmark_result_2869224_1695835535_trace.json.gz" };
    QStringList traces;
    for (const std::string& relative : relatives) {
        const std::filesystem::path trace = testsupport::realTrace(relative);
        if (trace.empty())
            return;
        traces.append(QString::fromStdString(trace.string()));
    }
    const QString screenshot = screenshotPath(QStringLiteral("three-trace-views"));
    for (int number = 1; number <= 4; ++number)
        QFile::remove(StartScreenshot::picturePath(screenshot, number));
    start(screenshot, traces);
    const std::vector<QImage> images = pictures(screenshot, 3);

    QSet<QString> titled;
    for (const QImage& image : images) {
        const QString title = image.text(QStringLiteral("Title"));
        for (const QString& trace : traces) {
            if (title.contains(trace)) {
                titled.insert(trace);
                expectLoadedView(image, trace);
            }
        }
    }
    EXPECT_EQ(titled, QSet<QString>(traces.begin(), traces.end()));
    // No fourth window: nothing else was opened.
    EXPECT_FALSE(QFile::exists(StartScreenshot::picturePath(screenshot, 4)));
    endsNormally();
}

} // namespace
