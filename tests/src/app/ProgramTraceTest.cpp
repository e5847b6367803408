// The program started on real traces as a user starts it: each named trace
// gets a view of its own that loads to the end, pictured for a person to
// look at. Under an X server (xvfb-run) the program draws on it, else on the
// offscreen platform; there it is also driven with the pointer and keys from
// outside (xdotool) and pictured on request.
#include "ProgramProcess.h"

#include "StartScreenshot.h"
#include "support/TestData.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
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

    // Asks the running program for a picture of its trace view until one
    // satisfies `wanted` or the deadline passes; the last one taken.
    QImage requestPictureUntil(const QString& path, const std::function<bool(const QImage&)>& wanted)
    {
        QImage picture;
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            QFile::remove(path);
            if (::kill(static_cast<pid_t>(m_process.processId()), SIGUSR1) != 0)
                break;
            QImage taken;
            if (!QTest::qWaitFor([&] { return taken.load(path); }, static_cast<int>(deadline.remainingTime())))
                break;
            picture = taken;
            if (wanted(picture))
                break;
        }
        return picture;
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

// An "x,y,width,height" text of a picture as a rectangle.
QRect rectangleText(const QImage& picture, const QString& key)
{
    const QStringList parts = picture.text(key).split(QLatin1Char(','));
    if (parts.size() != 4)
        return {};
    return { parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt() };
}

// Runs xdotool with the arguments; whether it succeeded.
bool xdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(30000)) {
        tool.kill();
        tool.waitForFinished();
        return false;
    }
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// A rubber band dragged across the time axis zooms the view in, so that the
// axis labels another span; Ctrl+Z gives the whole trace back, labelled as
// before. The three pictures stay in the build folder for a person.
TEST_F(ProgramOnTraces, RubberBandZoomOnTheTimeAxisIsUndoneWithCtrlZ)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no X server to drive the program on (xvfb-run is not installed)";
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is not installed: the program cannot be driven from outside";
    const std::filesystem::path trace = testsupport::realTrace("real/ping-pong-otf2/traces.otf2");
    if (trace.empty())
        return;
    const QString beforePath = screenshotPath(QStringLiteral("zoom-before"));
    const QString zoomedPath = screenshotPath(QStringLiteral("zoom-rubber-band"));
    const QString undonePath = screenshotPath(QStringLiteral("zoom-undone"));
    for (const QString& path : { beforePath, zoomedPath, undonePath })
        QFile::remove(path);
    const QString requested = m_home.filePath(QStringLiteral("requested.png"));
    m_environment.insert(QStringLiteral("ORVANE_SCREENSHOT_ON_SIGNAL"), requested);
    start(m_home.filePath(QStringLiteral("loaded.png")), { QString::fromStdString(trace.string()) });
    const QImage loaded = pictures(m_home.filePath(QStringLiteral("loaded.png")), 1)[0];
    ASSERT_FALSE(loaded.isNull());
    const QStringList origin = loaded.text(QStringLiteral("WindowOrigin")).split(QLatin1Char(','));
    const QString window = loaded.text(QStringLiteral("WindowId"));
    ASSERT_EQ(origin.size(), 2) << "the picture does not say where the window is";
    ASSERT_FALSE(window.isEmpty());
    const QPoint screenOrigin(origin[0].toInt(), origin[1].toInt());
    const auto number = [](int value) { return QString::number(value); };
    const auto click = [&](const QPoint& point) {
        return xdotool({ QStringLiteral("mousemove"), QStringLiteral("--sync"), number(screenOrigin.x() + point.x()),
            number(screenOrigin.y() + point.y()), QStringLiteral("click"), QStringLiteral("1") });
    };
    // Keys go to the focused window: the view is given the focus first.
    ASSERT_TRUE(xdotool({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), window }));

    // A process timeline from the tool bar brings the time axis along; the
    // picture before is taken once the axis stays the same.
    const QRect timelineButton = rectangleText(loaded, QStringLiteral("Button:Process Timeline"));
    ASSERT_FALSE(timelineButton.isEmpty()) << "no tool bar button for a process timeline";
    ASSERT_TRUE(click(timelineButton.center()));
    QImage previousAxis;
    const QImage initial = requestPictureUntil(requested, [&](const QImage& picture) {
        const QRect shown = rectangleText(picture, QStringLiteral("TimeAxis"));
        if (shown.isEmpty() || rectangleText(picture, QStringLiteral("TimeAxisChart")).isEmpty())
            return false;
        const QImage current = picture.copy(shown);
        const bool settled = current == previousAxis;
        previousAxis = current;
        return settled;
    });
    ASSERT_FALSE(initial.isNull());
    ASSERT_TRUE(initial.save(beforePath));
    const QRect axis = rectangleText(initial, QStringLiteral("TimeAxis"));
    const QRect chart = rectangleText(initial, QStringLiteral("TimeAxisChart"));
    ASSERT_FALSE(axis.isEmpty()) << "the picture does not say where the time axis is";
    ASSERT_FALSE(chart.isEmpty());
    ASSERT_TRUE(initial.rect().contains(axis));
    ASSERT_TRUE(axis.contains(chart));
    const QImage axisBefore = initial.copy(axis);

    // From a third to two thirds of the chart area, on screen.
    const int y = screenOrigin.y() + chart.center().y();
    const int from = screenOrigin.x() + chart.left() + chart.width() / 3;
    const int to = screenOrigin.x() + chart.left() + 2 * chart.width() / 3;
    ASSERT_TRUE(xdotool({ QStringLiteral("mousemove"), QStringLiteral("--sync"), number(from), number(y),
        QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"), QStringLiteral("--sync"),
        number(from + 5), number(y), QStringLiteral("mousemove"), QStringLiteral("--sync"), number(to), number(y),
        QStringLiteral("mouseup"), QStringLiteral("1"), QStringLiteral("mousemove"), QStringLiteral("--sync"),
        number(screenOrigin.x() + axis.center().x()), number(screenOrigin.y() + initial.height() - 5) }));

    const auto axisDiffers = [&](const QImage& picture) { return picture.copy(axis) != axisBefore; };
    const QImage zoomed = requestPictureUntil(requested, axisDiffers);
    ASSERT_FALSE(zoomed.isNull()) << "no picture after the zoom";
    ASSERT_TRUE(zoomed.save(zoomedPath));
    EXPECT_EQ(zoomed.size(), initial.size());
    EXPECT_TRUE(axisDiffers(zoomed)) << "the time axis shows the same after the rubber band";

    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+z") }));
    const QImage undone = requestPictureUntil(requested, [&](const QImage& picture) { return !axisDiffers(picture); });
    ASSERT_FALSE(undone.isNull()) << "no picture after the undo";
    ASSERT_TRUE(undone.save(undonePath));
    EXPECT_FALSE(axisDiffers(undone)) << "the time axis does not show the whole trace again after Ctrl+Z";
    EXPECT_EQ(m_process.state(), QProcess::Running);

    // The view's settings changed (it has a timeline now): ending asks
    // whether to save them, and Escape discards them.
    ASSERT_EQ(::kill(static_cast<pid_t>(m_process.processId()), SIGTERM), 0);
    const QImage question = pictures(m_home.filePath(QStringLiteral("loaded-2.png")), 1)[0];
    ASSERT_FALSE(question.isNull());
    EXPECT_EQ(question.text(QStringLiteral("Title")), QStringLiteral("Save Trace Settings"));
    ASSERT_TRUE(xdotool({ QStringLiteral("windowfocus"), QStringLiteral("--sync"),
        question.text(QStringLiteral("WindowId")), QStringLiteral("key"), QStringLiteral("Escape") }));
    ASSERT_TRUE(m_process.waitForFinished(20000));
    EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_process.exitCode(), 0);
}

} // namespace
