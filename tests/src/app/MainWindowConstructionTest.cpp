// What building the main window sets up: the remote-control connections, the
// update check at start and the refreshing of the recent trace menus.

#include "MainWindow.h"
#include "MainWindowDecidesQuitting.h"
#include "VersionCheck.h"

#include "remote/RemoteAccess.h"
#include "settings/ApplicationSettings.h"
#include "support/SettingsSandbox.h"
#include "widgets/ViewWindow.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

using testsupport::SettingsSandbox;
using Request = MainWindow::TraceOpenRequest;

class PlainView : public ViewWindow {
public:
    void updateWindowMenu() override { }
    bool hasUnsavedSettings() const override { return false; }
    void saveSettings() override { }
};

class MainWindowConstructionTest : public testing::Test {
protected:
    // A main window whose opener records what it is asked and answers with
    // the given view number.
    void makeWindow(quint32 answer)
    {
        // A new main window deletes the one before.
        static_cast<void>(m_window.release());
        m_window = std::make_unique<MainWindow>(m_settings);
        m_window->setTraceOpener([this, answer](const Request& request) {
            m_requests.push_back(request);
            return answer;
        });
    }

    apptest::MainWindowDecidesQuitting m_quitting;
    SettingsSandbox m_sandbox;
    ApplicationSettings m_settings;
    std::vector<Request> m_requests;
    // Last: its opener refers to the members above.
    std::unique_ptr<MainWindow> m_window;
};

TEST_F(MainWindowConstructionTest, RemoteOpensReachTheNewestWindowOnce)
{
    makeWindow(3);
    // A second window replaces the first, connections and all.
    makeWindow(7);
    uint traceId = 99;
    emit RemoteAccess::instance()->openLocalTraceView(QStringLiteral("/tmp/a.otf2"), traceId);
    ASSERT_EQ(m_requests.size(), 1u);
    EXPECT_EQ(traceId, 7u);
    EXPECT_FALSE(m_requests[0].trace.isRemote());
    EXPECT_EQ(m_requests[0].trace.path, QStringLiteral("/tmp/a.otf2"));
    EXPECT_FALSE(m_requests[0].trace.loadPartially);
    EXPECT_FALSE(m_requests[0].mustBeTrace);
    EXPECT_FALSE(m_requests[0].subset);

    emit RemoteAccess::instance()->openRemoteTraceView(
        QStringLiteral("/data/run.otf2"), QStringLiteral("node7"), 30001, traceId);
    ASSERT_EQ(m_requests.size(), 2u);
    ASSERT_TRUE(m_requests[1].trace.server);
    EXPECT_EQ(m_requests[1].trace.server->server, QStringLiteral("node7"));
    EXPECT_EQ(m_requests[1].trace.server->socketPort, 30001);
    EXPECT_EQ(m_requests[1].trace.path, QStringLiteral("/data/run.otf2"));
}

TEST_F(MainWindowConstructionTest, NoViewMadeAnswersZero)
{
    makeWindow(0);
    uint traceId = 99;
    emit RemoteAccess::instance()->openLocalTraceView(QStringLiteral("/tmp/missing.otf2"), traceId);
    EXPECT_EQ(traceId, 0u);

    // Without an opener nothing is opened either.
    m_window->setTraceOpener({});
    traceId = 99;
    emit RemoteAccess::instance()->openRemoteTraceView(
        QStringLiteral("/a.otf2"), QStringLiteral("node7"), 30000, traceId);
    EXPECT_EQ(traceId, 0u);
}

struct SubsetRow {
    const char* name;
    const char* start;
    const char* end;
    const char* format;
    std::optional<Request::Subset> subset;
};

class RemoteSubsetOpen : public MainWindowConstructionTest, public testing::WithParamInterface<SubsetRow> { };

TEST_P(RemoteSubsetOpen, BoundsInOrderOrTheWholeTrace)
{
    makeWindow(1);
    const SubsetRow& row = GetParam();
    uint traceId = 0;
    emit RemoteAccess::instance()->openLocalTraceSubsetView(QStringLiteral("/tmp/a.otf2"), QLatin1String(row.start),
        QLatin1String(row.end), QLatin1String(row.format), traceId);
    emit RemoteAccess::instance()->openRemoteTraceSubsetView(QStringLiteral("/a.otf2"), QStringLiteral("node7"), 30000,
        QLatin1String(row.start), QLatin1String(row.end), QLatin1String(row.format), traceId);
    ASSERT_EQ(m_requests.size(), 2u);
    for (const Request& request : m_requests) {
        ASSERT_EQ(request.subset.has_value(), row.subset.has_value());
        if (!row.subset)
            continue;
        EXPECT_DOUBLE_EQ(request.subset->start, row.subset->start);
        EXPECT_DOUBLE_EQ(request.subset->end, row.subset->end);
        EXPECT_EQ(request.subset->inSeconds, row.subset->inSeconds);
    }
}

INSTANTIATE_TEST_SUITE_P(Bounds, RemoteSubsetOpen,
    testing::Values(SubsetRow { "Seconds", "1.0", "2.5", "seconds", Request::Subset { 1.0, 2.5, true } },
        SubsetRow { "Ticks", "10", "20", "tick", Request::Subset { 10, 20, false } },
        // Only the exact word means ticks.
        SubsetRow { "TickCapitalised", "10", "20", "Tick", Request::Subset { 10, 20, true } },
        SubsetRow { "Reversed", "2.5", "1.0", "seconds", std::nullopt },
        SubsetRow { "Empty", "2", "2", "seconds", std::nullopt },
        SubsetRow { "Negative", "-1", "2", "seconds", std::nullopt },
        SubsetRow { "NotANumber", "one", "2", "seconds", std::nullopt },
        SubsetRow { "Infinite", "0", "inf", "seconds", std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowConstructionTest, RemoteQuitClosesTheApplication)
{
    makeWindow(0);
    QPointer<PlainView> view = new PlainView;
    m_window->addView(view);
    emit RemoteAccess::instance()->closeApplication();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(view);
    // The main window's close event told the application to end.
    EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
}

struct StartCheckRow {
    const char* name;
    bool automatic;
    const char* address;
    bool asks;
};

class StartUpdateCheck : public MainWindowConstructionTest, public testing::WithParamInterface<StartCheckRow> { };

TEST_P(StartUpdateCheck, AsksOnlyWhenOnAndAnAddressIsSet)
{
    m_settings.automaticallyCheckVersion = GetParam().automatic;
    m_settings.updateCheckAddress = QLatin1String(GetParam().address);
    makeWindow(0);
    ASSERT_TRUE(m_window->versionCheck());
    EXPECT_EQ(m_window->versionCheck()->parent(), m_window.get());
    EXPECT_EQ(m_window->versionCheck()->busy(), GetParam().asks);
    EXPECT_EQ(m_window->versionCheck()->outcome(), VersionCheck::Outcome::None);
    EXPECT_FALSE(m_window->versionCheck()->isVisible());
}

// Port 9 on loopback: nothing answers, and nothing leaves the machine.
INSTANTIATE_TEST_SUITE_P(Settings, StartUpdateCheck,
    testing::Values(StartCheckRow { "On", true, "http://127.0.0.1:9/check", true },
        StartCheckRow { "Off", false, "http://127.0.0.1:9/check", false },
        StartCheckRow { "NoAddress", true, "", false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowConstructionTest, RecentMenusFollowTheStoredList)
{
    makeWindow(0);
    QMenu menu;
    QPointer<QMenu> recent = m_window->addOpenActions(&menu);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString trace = folder.filePath(QStringLiteral("a.otf2"));
    QFile(trace).open(QIODevice::WriteOnly);
    m_settings.addRecentTraceFile({ std::nullopt, trace, false });
    ASSERT_EQ(recent->actions().size(), 4);
    EXPECT_EQ(recent->actions()[0]->text(), trace);
}

} // namespace
