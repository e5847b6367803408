#include "remote/RemoteAccess.h"
#include "RemoteTestReceivers.h"
#include "remote/RemoteAccessAdapter.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

using remotetest::FakeTraceView;
using remotetest::SignalLog;

namespace {

// Deadline for the delayed actions, far above their 300 ms.
constexpr int delayedActionDeadlineMs = 5000;

// A remote control with the program's available display kinds and a log of
// what it announces.
class RemoteAccessRegistryTest : public ::testing::Test {
protected:
    RemoteAccessRegistryTest() { access.setDisplayNamesList(remotetest::availableDisplayNames()); }

    // A view of session `sessionId` whose trace has loaded with the given
    // displays (title per identifier "<session>-<index>").
    FakeTraceView& loadedView(uint sessionId, const QStringList& titles)
    {
        auto view = std::make_unique<FakeTraceView>(access, sessionId);
        for (const QString& title : titles) {
            view->displays.append({ QStringLiteral("%1-%2").arg(sessionId).arg(view->displays.size()), title });
        }
        view->processes = { { 0, QStringLiteral("Process 0") }, { 1, QStringLiteral("Process 1") },
            { 2, QStringLiteral("Process 2") } };
        view->filteredOut = { 2 };
        view->counters = { { 1, { { 10, QStringLiteral("PAPI_TOT_INS") }, { 11, QStringLiteral("PAPI_L2_DCM") } } } };
        view->secondPeriod = { 1.0, 10.0 };
        view->tickPeriod = { 100.0, 4000.0 };
        FakeTraceView& result = *view;
        views.push_back(std::move(view));
        access.registerSession(sessionId);
        log.take();
        return result;
    }

    RemoteAccess access;
    SignalLog log { access };
    std::vector<std::unique_ptr<FakeTraceView>> views;
};

TEST_F(RemoteAccessRegistryTest, FreshProcessKnowsNoSession)
{
    EXPECT_TRUE(access.listSessions().isEmpty());
    EXPECT_FALSE(access.focusSession(1));
    EXPECT_TRUE(access.listDisplays(4).isEmpty());
    EXPECT_EQ(log.take(), (QStringList { "status 0 0 0", "status 3 0 1", "status 3 0 4" }));
    EXPECT_EQ(access.hello(QStringLiteral("abc")), QStringLiteral("Hello abc"));
    EXPECT_EQ(log.take(), QStringList { "status 0 0 0" });
}

TEST_F(RemoteAccessRegistryTest, StatusTexts)
{
    const QList<QPair<uint, QString>> cases = {
        { 0, "Ok" },
        { 1, "Undefined error" },
        { 2, "Loading trace file failed" },
        { 3, "Unknown Session Id" },
        { 4, "Display is not available, see listAvailableDisplayNames()" },
        { 5, "Display Id is unknown, see listDisplays()" },
        { 6, "Display Id is not valid for operation" },
        { 7, "Process Id is unknown, see listProcesses()" },
        { 8, "Counter Id is unknown, see listCounters()" },
        { 9, "Unknown Status Id" },
        { 0xffffffffu, "Unknown Status Id" },
    };
    for (const auto& [id, text] : cases) {
        EXPECT_EQ(access.statusIdToText(id), text) << id;
    }
    EXPECT_TRUE(log.take().isEmpty());
}

TEST_F(RemoteAccessRegistryTest, LoadingAnnouncesProgressSessionAndAvailableDisplays)
{
    FakeTraceView view(access, 1);
    view.displays = { { "a", "Master Timeline" }, { "b", "Context View" }, { "c", "Process Timeline" } };
    access.setLoadingProgress(40, 1);
    access.registerSession(1);
    EXPECT_EQ(log.take(),
        (QStringList {
            "progress 40 1", "progress 100 1", "loaded 1", "displayLoaded 1 1", "displayLoaded 2 1", "status 0 0 1" }));
    EXPECT_EQ(access.listSessions(), QList<uint> { 1 });
    EXPECT_EQ(access.listDisplays(1), (QList<uint> { 1, 2 }));
    EXPECT_EQ(access.displayIdToText(2, 1), QStringLiteral("Process Timeline"));

    access.setLoadingFailed(2);
    log.take();
    access.setLoadingFailed(2);
    EXPECT_EQ(log.take(), QStringList { "status 2 0 2" });
    EXPECT_EQ(access.listSessions(), QList<uint> { 1 });
}

TEST_F(RemoteAccessRegistryTest, RegisteringAgainKeepsIdsAndAnnouncesOnlyNewDisplays)
{
    FakeTraceView& view = loadedView(1, { "Master Timeline", "Process Timeline" });
    access.registerSession(1);
    EXPECT_TRUE(log.take().isEmpty());
    EXPECT_EQ(access.listSessions(), QList<uint> { 1 });
    log.take();

    // A settings import replaced the process timeline by a counter timeline.
    view.displays.removeLast();
    view.displays.append(remotetest::FakeDisplay { "1-new", "Counter Data Timeline" });
    access.registerSession(1);
    EXPECT_EQ(log.take(), QStringList { "displayLoaded 3 1" });
    EXPECT_EQ(access.listDisplays(1), (QList<uint> { 1, 3 }));
    EXPECT_EQ(access.displayIdToText(2, 1), QString());

    // The view announcing a display it already announced.
    log.take();
    access.registerDisplay("1-new", 1);
    EXPECT_TRUE(log.take().isEmpty());
}

TEST_F(RemoteAccessRegistryTest, DisplayIdsRunAcrossSessionsAndAreNeverReused)
{
    loadedView(1, { "Master Timeline" });
    loadedView(2, { "Master Timeline", "Process Timeline" });
    EXPECT_EQ(access.listDisplays(1), QList<uint> { 1 });
    EXPECT_EQ(access.listDisplays(2), (QList<uint> { 2, 3 }));
    log.take();

    EXPECT_TRUE(access.closeDisplay(3, 2));
    EXPECT_EQ(views[1]->requests, QStringList { "closeDisplay 2-1" });
    EXPECT_EQ(log.take(), QStringList { "status 0 3 2" });
    // A display id belongs to its session.
    EXPECT_FALSE(access.closeDisplay(1, 2));
    EXPECT_EQ(log.take(), QStringList { "status 5 1 2" });
    EXPECT_FALSE(access.closeDisplay(1, 9));
    EXPECT_EQ(log.take(), (QStringList { "status 5 1 9", "status 3 1 9" }));

    access.registerDisplay("2-again", 2);
    EXPECT_EQ(log.take(), QStringList { "displayLoaded 4 2" });
}

TEST_F(RemoteAccessRegistryTest, DisplayClosedByTheUserIsLeftOutOfTheList)
{
    FakeTraceView& view = loadedView(1, { "Master Timeline", "Process Timeline" });
    view.closeDisplay("1-0");
    EXPECT_EQ(access.listDisplays(1), QList<uint> { 2 });
    EXPECT_EQ(log.take(), (QStringList { "status 0 1 1", "status 0 2 1", "status 0 0 1" }));
    EXPECT_EQ(access.displayIdToText(1, 1), QString());
    EXPECT_EQ(log.take(), QStringList { "status 0 1 1" });
}

TEST_F(RemoteAccessRegistryTest, OpenDisplay)
{
    struct Case {
        const char* name;
        QString displayName;
        uint session;
        bool viewOpens;
        uint expectedId;
        QStringList expectedLog;
    };
    // Session 1 is loaded and holds display 1; failures return 0, never
    // an id that a later display will receive.
    const QList<Case> cases = {
        { "available", "Process Timeline", 1, true, 2, { "displayLoaded 2 1", "status 0 2 1" } },
        { "not available", "Call Tree", 1, true, 0, { "status 4 0 1" } },
        { "not available, unknown session", "Call Tree", 7, true, 0, { "status 4 0 7", "status 3 0 7" } },
        { "unknown session", "Process Timeline", 7, true, 0, { "status 3 0 7" } },
        { "view opens nothing", "Process Timeline", 1, false, 0, { "status 4 0 1" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteAccess access;
        access.setDisplayNamesList(remotetest::availableDisplayNames());
        FakeTraceView view(access, 1);
        view.displays = { { "1-0", "Master Timeline" } };
        view.opensDisplays = c.viewOpens;
        access.registerSession(1);
        SignalLog log(access);
        EXPECT_EQ(access.openDisplay(c.displayName, c.session), c.expectedId);
        EXPECT_EQ(log.take(), c.expectedLog);
    }
}

TEST_F(RemoteAccessRegistryTest, ZoomStatusesFollowTheTitleLookups)
{
    loadedView(3, { "Performance Radar", "Context View" });
    EXPECT_TRUE(access.setZoom("2", "3", "seconds", 1, 3));
    EXPECT_EQ(log.take(),
        (QStringList { "status 0 1 3", "status 0 1 3", "status 0 1 3", "status 0 1 3", "setRadarZoom 2 3 seconds 3-0 3",
            "status 0 1 3" }));

    EXPECT_FALSE(access.setZoom("2", "3", "seconds", 9, 3));
    EXPECT_EQ(
        log.take(), (QStringList { "status 5 9 3", "status 5 9 3", "status 5 9 3", "status 5 9 3", "status 6 9 3" }));

    EXPECT_FALSE(access.resetZoom(2, 3));
    EXPECT_EQ(log.take().last(), "status 6 2 3");
    EXPECT_FALSE(access.setZoom("2", "3", "seconds", 1, 8));
    EXPECT_EQ(log.take(), QStringList { "status 3 1 8" });
}

TEST_F(RemoteAccessRegistryTest, ZoomAndResetReachTheDisplayOfTheirKind)
{
    loadedView(1, { "Master Timeline", "Process Timeline", "Counter Data Timeline", "Performance Radar" });
    const QStringList zooms
        = { "setMasterTimelineZoom", "setProcessTimelineZoom", "setCounterTimelineZoom", "setRadarZoom" };
    const QStringList resets
        = { "resetMasterTimelineZoom", "resetProcessTimelineZoom", "resetCounterTimelineZoom", "resetRadarZoom" };
    for (uint display = 1; display <= 4; ++display) {
        EXPECT_TRUE(access.setZoom("200", "300", "tick", display, 1));
        const QString identifier = QStringLiteral("1-%1").arg(display - 1);
        EXPECT_TRUE(log.take().contains(QStringLiteral("%1 200 300 tick %2 1").arg(zooms[display - 1], identifier)));
        EXPECT_TRUE(access.resetZoom(display, 1));
        EXPECT_TRUE(log.take().contains(QStringLiteral("%1 %2 1").arg(resets[display - 1], identifier)));
    }
}

TEST_F(RemoteAccessRegistryTest, ZoomIntervalMustBeFiniteOrderedAndInsideTheTrace)
{
    struct Case {
        QString start;
        QString end;
        QString format;
        const char* expected; // the zoom the display receives, or null
    };
    // The view's trace runs from 1 s to 10 s, or from tick 100 to 4000.
    const QList<Case> cases = {
        { "2", "3", "seconds", "2 3" },
        { "0.5", "2.5", "seconds", "1 2.5" },
        { "2", "20", "seconds", "2 10" },
        { "0", "5000", "tick", "100 4000" },
        { "150", "300", "tick", "150 300" },
        { "3", "2", "seconds", nullptr },
        { "2", "2", "seconds", nullptr },
        { "inf", "3", "seconds", nullptr },
        { "2", "inf", "seconds", nullptr },
        { "2", "1e400", "seconds", nullptr },
        { "nan", "3", "seconds", nullptr },
        { "abc", "3", "seconds", nullptr },
        { "", "3", "seconds", nullptr },
        { "11", "12", "seconds", nullptr },
        { "4000", "5000", "tick", nullptr },
    };
    loadedView(1, { "Master Timeline" });
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.start + " " + c.end + " " + c.format));
        const bool done = access.setZoom(c.start, c.end, c.format, 1, 1);
        const QStringList lines = log.take();
        if (c.expected) {
            EXPECT_TRUE(done);
            EXPECT_EQ(lines.at(lines.size() - 2),
                QStringLiteral("setMasterTimelineZoom %1 %2 1-0 1").arg(QLatin1String(c.expected), c.format));
            EXPECT_EQ(lines.last(), "status 0 1 1");
        } else {
            EXPECT_FALSE(done);
            EXPECT_EQ(lines.last(), "status 1 1 1");
            EXPECT_EQ(lines.filter("Zoom").size(), 0);
        }
    }
}

TEST_F(RemoteAccessRegistryTest, ZoomWithoutKnownTracePeriodStillRefusesNegativeTimes)
{
    FakeTraceView& view = loadedView(1, { "Master Timeline" });
    view.secondPeriod.clear();
    EXPECT_TRUE(access.setZoom("0.5", "99", "seconds", 1, 1));
    EXPECT_TRUE(log.take().contains("setMasterTimelineZoom 0.5 99 seconds 1-0 1"));
    EXPECT_FALSE(access.setZoom("-1", "2", "seconds", 1, 1));
    EXPECT_EQ(log.take().last(), "status 1 1 1");
}

TEST_F(RemoteAccessRegistryTest, SetProcess)
{
    loadedView(
        1, { "Master Timeline", "Process Timeline", "Counter Data Timeline", "Performance Radar", "Function Summary" });
    struct Case {
        uint process;
        uint display;
        bool expected;
        QStringList expectedLog;
    };
    // Process 2 exists but the view's filter hides it.
    const QList<Case> cases = {
        { 1, 1, true, { "status 0 1 1", "setProcessInMasterTimeline 1 1-0 1", "status 0 1 1" } },
        { 0, 2, true, { "status 0 2 1", "setProcessInProcessTimeline 0 1-1 1", "status 0 2 1" } },
        { 1, 3, true, { "status 0 3 1", "setProcessInCounterTimeline 1 1-2 1", "status 0 3 1" } },
        { 1, 4, true, { "status 0 4 1", "setProcessInRadar 1 1-3 1", "status 0 4 1" } },
        { 1, 5, false, { "status 0 5 1", "status 6 5 1" } },
        { 1, 9, false, { "status 5 9 1", "status 6 9 1" } },
        { 2, 1, false, { "status 0 1 1", "status 7 1 1" } },
        { 5, 1, false, { "status 0 1 1", "status 7 1 1" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "process " << c.process << " display " << c.display);
        EXPECT_EQ(access.setProcess(c.process, c.display, 1), c.expected);
        EXPECT_EQ(log.take(), c.expectedLog);
    }
    EXPECT_FALSE(access.setProcess(1, 1, 2));
    EXPECT_EQ(log.take(), QStringList { "status 3 1 2" });
}

TEST_F(RemoteAccessRegistryTest, SetCounter)
{
    loadedView(1, { "Master Timeline", "Counter Data Timeline", "Performance Radar" });
    struct Case {
        uint counter;
        uint process;
        uint display;
        bool expected;
        QString lastSignals;
    };
    const QList<Case> cases = {
        { 10, 1, 2, true, "setCounterInCounterTimeline 10 1 1-1 1|status 0 2 1" },
        { 11, 1, 3, true, "setCounterInRadar 11 1 1-2 1|status 0 3 1" },
        { 10, 1, 1, false, "status 0 1 1|status 6 1 1" },
        { 12, 1, 2, false, "status 0 2 1|status 8 2 1" },
        { 10, 2, 2, false, "status 0 2 1|status 7 2 1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.lastSignals));
        EXPECT_EQ(access.setCounter(c.counter, c.process, c.display, 1), c.expected);
        const QStringList lines = log.take();
        EXPECT_EQ(lines.mid(lines.size() - 2), c.lastSignals.split(u'|'));
    }
}

TEST_F(RemoteAccessRegistryTest, ProcessesAndCounters)
{
    loadedView(1, { "Master Timeline" });
    EXPECT_EQ(access.listProcesses(true, 1), (QList<uint> { 0, 1, 2 }));
    EXPECT_EQ(access.listProcesses(false, 1), (QList<uint> { 0, 1 }));
    // Named even when filtered out.
    EXPECT_EQ(access.processIdToText(2, 1), QStringLiteral("Process 2"));
    EXPECT_EQ(log.take(), (QStringList { "status 0 0 1", "status 0 0 1", "status 0 0 1" }));

    EXPECT_EQ(access.listCounters(1, 1), (QList<uint> { 10, 11 }));
    EXPECT_EQ(access.counterIdToText(11, 1, 1), QStringLiteral("PAPI_L2_DCM"));
    EXPECT_EQ(log.take(), (QStringList { "status 0 0 1", "status 0 0 1" }));

    EXPECT_EQ(access.processIdToText(7, 1), QString());
    EXPECT_TRUE(access.listCounters(2, 1).isEmpty());
    EXPECT_EQ(access.counterIdToText(10, 2, 1), QString());
    EXPECT_EQ(access.counterIdToText(12, 1, 1), QString());
    EXPECT_TRUE(access.listProcesses(true, 5).isEmpty());
    EXPECT_EQ(access.counterIdToText(10, 1, 5), QString());
    EXPECT_EQ(log.take(),
        (QStringList {
            "status 7 0 1", "status 7 0 1", "status 7 0 1", "status 8 0 1", "status 3 0 5", "status 3 0 5" }));
}

TEST_F(RemoteAccessRegistryTest, FocusAndInformationReachOnlyTheAddressedView)
{
    FakeTraceView& first = loadedView(1, {});
    FakeTraceView& second = loadedView(2, {});
    second.info = { "Trace: /data/a.otf2", "Processes: 4" };
    EXPECT_TRUE(access.focusSession(2));
    EXPECT_EQ(access.sessionInfo(2), second.info);
    EXPECT_TRUE(first.requests.isEmpty());
    EXPECT_EQ(second.requests, QStringList { "activate" });
    EXPECT_EQ(log.take(), (QStringList { "status 0 0 2", "status 0 0 2" }));
    EXPECT_TRUE(access.sessionInfo(3).isEmpty());
    EXPECT_EQ(log.take(), QStringList { "status 3 0 3" });
}

TEST_F(RemoteAccessRegistryTest, RemoteCloseForgetsAtOnceAndClosesTheViewLater)
{
    FakeTraceView& first = loadedView(1, { "Master Timeline" });
    FakeTraceView& second = loadedView(2, { "Master Timeline" });
    QSignalSpy closes(&access, &RemoteAccess::closeTraceView);

    EXPECT_TRUE(access.closeSession(1));
    EXPECT_TRUE(access.closeSession(2, true));
    EXPECT_EQ(log.take(), (QStringList { "status 0 0 1", "status 0 0 2" }));
    EXPECT_TRUE(access.listSessions().isEmpty());
    EXPECT_TRUE(first.requests.isEmpty());

    // Each pending close announces its own session.
    while (closes.size() < 2 && closes.wait(delayedActionDeadlineMs)) { }
    ASSERT_EQ(closes.size(), 2);
    EXPECT_EQ(closes[0][0].toUInt(), 1u);
    EXPECT_EQ(closes[1][0].toUInt(), 2u);
    EXPECT_EQ(first.requests, QStringList { "close" });
    EXPECT_EQ(second.requests, QStringList { "close" });

    // The views' teardown: nothing new for the client.
    log.take();
    EXPECT_FALSE(access.closeSession(1, false));
    EXPECT_TRUE(log.take().isEmpty());
    EXPECT_TRUE(access.listDisplays(1).isEmpty());
}

TEST_F(RemoteAccessRegistryTest, ViewTeardownWithoutRemoteClose)
{
    FakeTraceView& view = loadedView(1, { "Master Timeline" });
    QSignalSpy closes(&access, &RemoteAccess::closeTraceView);
    EXPECT_TRUE(access.closeSession(1, false));
    // A view whose trace never loaded.
    EXPECT_FALSE(access.closeSession(2, false));
    EXPECT_EQ(log.take(), (QStringList { "status 0 0 1", "status 3 0 2" }));
    EXPECT_FALSE(closes.wait(2 * RemoteAccess::delayedActionMs));
    EXPECT_TRUE(view.requests.isEmpty());
}

TEST_F(RemoteAccessRegistryTest, QuitClosesTheApplicationLater)
{
    QSignalSpy closing(&access, &RemoteAccess::closeApplication);
    EXPECT_TRUE(access.quit());
    EXPECT_EQ(log.take(), QStringList { "status 0 0 0" });
    EXPECT_TRUE(closing.isEmpty());
    EXPECT_TRUE(closing.wait(delayedActionDeadlineMs));
    EXPECT_EQ(closing.size(), 1);
}

TEST_F(RemoteAccessRegistryTest, OpensAskTheMainWindowForTheSessionId)
{
    QStringList opened;
    QObject mainWindow;
    QObject::connect(&access, &RemoteAccess::openLocalTraceView, &mainWindow, [&](QString file, uint& id) {
        opened << file;
        id = 7;
    });
    QObject::connect(&access, &RemoteAccess::openLocalTraceSubsetView, &mainWindow,
        [&](QString file, QString start, QString end, QString format, uint& id) {
            opened << QStringList { file, start, end, format }.join(u' ');
            id = 8;
        });
    QObject::connect(&access, &RemoteAccess::openRemoteTraceView, &mainWindow,
        [&](QString file, QString server, uint port, uint& id) {
            opened << QStringLiteral("%1 %2:%3").arg(file, server).arg(port);
            id = 9;
        });
    QObject::connect(&access, &RemoteAccess::openRemoteTraceSubsetView, &mainWindow,
        [&](QString file, QString server, uint port, QString start, QString end, QString format, uint& id) {
            opened << QStringLiteral("%1 %2:%3 %4 %5 %6").arg(file, server).arg(port).arg(start, end, format);
            id = 10;
        });

    EXPECT_EQ(access.openLocalTrace("/data/a.otf2"), 7u);
    EXPECT_EQ(access.openLocalTraceSubset("/data/a.otf2", "1", "2.5", "seconds"), 8u);
    EXPECT_EQ(access.openRemoteTrace("/srv/b.otf2", "cluster", 5000), 9u);
    EXPECT_EQ(access.openRemoteTraceSubset("/srv/b.otf2", "cluster", 5000, "100", "200", "tick"), 10u);
    EXPECT_EQ(opened,
        (QStringList { "/data/a.otf2", "/data/a.otf2 1 2.5 seconds", "/srv/b.otf2 cluster:5000",
            "/srv/b.otf2 cluster:5000 100 200 tick" }));
    EXPECT_TRUE(log.take().isEmpty());

    // Subset bounds the main window would silently ignore are refused here.
    opened.clear();
    EXPECT_EQ(access.openLocalTraceSubset("/data/a.otf2", "inf", "2", "seconds"), 0u);
    EXPECT_EQ(access.openLocalTraceSubset("/data/a.otf2", "1", "1e400", "seconds"), 0u);
    EXPECT_EQ(access.openRemoteTraceSubset("/srv/b.otf2", "cluster", 5000, "3", "2", "tick"), 0u);
    EXPECT_EQ(access.openRemoteTraceSubset("/srv/b.otf2", "cluster", 5000, "-1", "2", "tick"), 0u);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(log.take(), QStringList(4, "status 1 0 0"));
}

TEST_F(RemoteAccessRegistryTest, AdapterForwardsToItsParentsSlots)
{
    loadedView(1, { "Master Timeline" });
    auto* adapter = new RemoteAccessAdapter(&access);
    EXPECT_EQ(adapter->hello("abc"), "Hello abc");
    EXPECT_EQ(adapter->listDisplays(1), QList<uint> { 1 });
    EXPECT_EQ(adapter->setZoom("2", "3", "seconds", 1, 1), true);
    EXPECT_EQ(log.take().filter("Zoom"), QStringList { "setMasterTimelineZoom 2 3 seconds 1-0 1" });

    // The one-argument close closes the view too; with false it only forgets.
    loadedView(2, {});
    QSignalSpy closes(&access, &RemoteAccess::closeTraceView);
    EXPECT_TRUE(adapter->closeSession(1, false));
    EXPECT_TRUE(adapter->closeSession(2));
    EXPECT_TRUE(closes.wait(delayedActionDeadlineMs));
    EXPECT_EQ(closes.size(), 1);
    EXPECT_EQ(closes[0][0].toUInt(), 2u);
}

TEST(RemoteAccessAdapterTest, ParentWithoutTheSlotsGivesDefaults)
{
    QObject parent;
    auto* adapter = new RemoteAccessAdapter(&parent);
    EXPECT_EQ(adapter->hello("abc"), QString());
    EXPECT_EQ(adapter->openLocalTrace("/data/a.otf2"), 0u);
    EXPECT_FALSE(adapter->quit());
    EXPECT_TRUE(adapter->listSessions().isEmpty());
}

TEST(RemoteAccessInstanceTest, OneObjectPerProcess)
{
    RemoteAccess* access = RemoteAccess::instance();
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(RemoteAccess::instance(), access);
    EXPECT_EQ(access->parent(), nullptr);
    // Without a receiver no view is made.
    EXPECT_EQ(access->openLocalTrace("/data/a.otf2"), 0u);
}

} // namespace
