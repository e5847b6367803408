// A subset of a trace opened through remote control on the real internal
// server: the trace view loads the requested time range, cut to the trace,
// and the whole trace for a range that lies outside it.

#include "MainWindow.h"
#include "MainWindowDecidesQuitting.h"
#include "SuiteInternalServer.h"

#include "remote/RemoteAccess.h"
#include "settings/ApplicationSettings.h"
#include "shared/trace/TraceDb.h"
#include "support/Otf2ArchiveWriter.h"
#include "support/SettingsSandbox.h"
#include "support/TempDir.h"
#include "view/TraceView.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int subsetLoadDeadlineMs = 60000;

// One tick is a microsecond; the trace is 1200 ticks long, both ranks run
// from tick 100 to tick 1100.
constexpr double firstTick = 0;
constexpr double lastTick = 1200;

fs::path writeSubsetArchive(const fs::path& dir)
{
    using namespace otf2test;
    Otf2ArchiveWriter w;
    w.creator("subset fixture");
    w.clockProperties({ .timerResolution = 1'000'000, .globalOffset = 0, .traceLength = 1200 });
    w.paradigm({ .paradigm = Paradigm::User, .name = "User", .paradigmClass = ParadigmClass::Process });
    w.systemTreeNode({ .id = 0, .name = "node", .className = "node" });
    w.region({ .id = 0, .name = "main", .paradigm = Paradigm::User });
    w.region({ .id = 1, .name = "step", .paradigm = Paradigm::User });
    for (std::uint32_t rank = 0; rank < 2; ++rank) {
        const std::uint64_t location = std::uint64_t { rank } << 32;
        w.locationGroup({ .id = rank, .name = "rank " + std::to_string(rank), .systemTreeParent = 0 });
        w.location({ .id = location, .name = "Master thread", .group = rank });
        w.enter(location, 100, 0);
        for (std::uint64_t step = 0; step < 10; ++step)
            w.enter(location, 150 + 100 * step, 1).leave(location, 200 + 100 * step, 1);
        w.leave(location, 1100, 0);
    }
    return w.write(dir);
}

struct SubsetLoadRow {
    const char* name;
    const char* start;
    const char* end;
    const char* format;
    // The loaded range in ticks.
    double first;
    double last;
};

class RemoteSubsetLoad : public ::testing::TestWithParam<SubsetLoadRow> {
protected:
    static void SetUpTestSuite() { s_server = apptest::startSuiteServer(); }
    static void TearDownTestSuite() { apptest::stopSuiteServer(s_server); }

    RemoteSubsetLoad()
    {
        m_window = std::make_unique<MainWindow>(m_settings);
        m_window->setOpenDialogFactory([](int, QWidget* parent) { return new QDialog(parent); });
        // As the program makes its trace views.
        m_window->setTraceViewMaker([this](std::shared_ptr<TransactionalServerConnection> connection, quint32 sessionId,
                                        const LoadedTraceInfo& info) -> ViewWindow* {
            auto* view = new TraceView(
                m_window.get(), std::move(connection), m_window->displayPrototypes(), &m_settings, sessionId);
            QObject::connect(view, &TraceView::loadingStateChanged, [this](int state) { m_states.push_back(state); });
            m_views.emplace_back(view);
            view->openTrace(info);
            return view;
        });
    }
    ~RemoteSubsetLoad() override
    {
        for (const QPointer<TraceView>& view : m_views)
            delete view.data();
        m_window.reset();
        apptest::deleteTopLevelWindows();
    }

    bool ended() const { return !m_states.empty() && (m_states.back() == 100 || m_states.back() == -1); }

    static inline std::unique_ptr<InternalServer> s_server;
    apptest::MainWindowDecidesQuitting m_quitting;
    testsupport::SettingsSandbox m_sandbox;
    ApplicationSettings m_settings;
    testsupport::TempDir m_dir;
    std::unique_ptr<MainWindow> m_window;
    std::vector<QPointer<TraceView>> m_views;
    std::vector<int> m_states;
};

TEST_P(RemoteSubsetLoad, LoadsTheRequestedRangeWithinTheTrace)
{
    const SubsetLoadRow& row = GetParam();
    const QString archive = QString::fromStdString(writeSubsetArchive(m_dir.path()).string());
    uint traceId = 0;
    emit RemoteAccess::instance()->openLocalTraceSubsetView(
        archive, QLatin1String(row.start), QLatin1String(row.end), QLatin1String(row.format), traceId);
    ASSERT_NE(traceId, 0u);
    ASSERT_EQ(m_views.size(), 1u);
    QPointer<TraceView> view = m_views.front();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended() || !view; }, subsetLoadDeadlineMs));
    ASSERT_TRUE(view);
    ASSERT_EQ(m_states.back(), 100);
    const ContextData& context = view->traceDb()->context();
    EXPECT_DOUBLE_EQ(context.loadedStartTime, row.first);
    EXPECT_DOUBLE_EQ(context.loadedStopTime, row.last);
}

INSTANTIATE_TEST_SUITE_P(Ranges, RemoteSubsetLoad,
    testing::Values(SubsetLoadRow { "Seconds", "0.0003", "0.0007", "seconds", 300, 700 },
        SubsetLoadRow { "Ticks", "250", "850", "tick", 250, 850 },
        // Only the part within the trace is loaded.
        SubsetLoadRow { "OverTheEnd", "0.0009", "5", "seconds", 900, lastTick },
        SubsetLoadRow { "FromTheStart", "0", "400", "tick", firstTick, 400 },
        // Nothing of it in the trace: the whole trace.
        SubsetLoadRow { "AfterTheTrace", "2000", "3000", "tick", firstTick, lastTick },
        SubsetLoadRow { "HugeSeconds", "1e300", "1e308", "seconds", firstTick, lastTick },
        SubsetLoadRow { "Reversed", "700", "300", "tick", firstTick, lastTick },
        SubsetLoadRow { "NotANumber", "nan", "300", "tick", firstTick, lastTick }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
