// A trace view on the real internal server: real archives load in two
// phases to "Successfully loaded trace" at 100, failures show the server's
// reason and close the window, and "Stop && Show" ends a large load early
// with a usable window.

#include "TraceViewFixture.h"

#include "query/SessionQueries.h"
#include "settings/GeneralSettings.h"
#include "shared/trace/TraceDb.h"
#include "support/Otf2ArchiveWriter.h"
#include "support/TempDir.h"
#include "support/TestData.h"
#include "view/PartialLoadingWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

#include <fstream>

namespace {

using viewtest::TraceViewFixture;
namespace fs = std::filesystem;

// Runs posted deletions too: a closed view deletes itself later.
bool gone(const QPointer<TraceView>& view)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return view.isNull();
}

class TraceViewLoadTest : public TraceViewFixture { };

TEST_F(TraceViewLoadTest, RealTracesLoadToTheEnd)
{
    const struct {
        const char* relative;
    } rows[] = {
        { "real/ping-pong-otf2/traces.otf2" },
        { "real/pytorch-alexnet/benchmark_result_2869224_1695835535_trace.json.gz" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.relative);
        const fs::path path = testsupport::realTrace(row.relative);
        if (path.empty())
            return;
        m_states.clear();
        QPointer<TraceView> view = openView(path);
        ASSERT_TRUE(spin([&] { return loaded() || failed() || gone(view); }));
        ASSERT_TRUE(loaded());
        ASSERT_TRUE(view);

        const QString file = QString::fromStdString(path.string());
        EXPECT_TRUE(view->windowTitle().startsWith(QStringLiteral("Trace View - ")))
            << view->windowTitle().toStdString();
        EXPECT_TRUE(view->windowTitle().contains(file)) << view->windowTitle().toStdString();
        EXPECT_TRUE(view->windowTitle().endsWith(QStringLiteral("[*] - Orvane")));
        EXPECT_EQ(view->statusBar()->currentMessage(), QStringLiteral("Successfully loaded trace"));
        // The progress controls are gone; the bar never went back.
        EXPECT_EQ(view->stopAndShowButton(), nullptr);
        EXPECT_EQ(view->progressBar(), nullptr);
        EXPECT_TRUE(std::is_sorted(m_states.begin(), m_states.end())) << m_states.size();
        EXPECT_TRUE(view->isConnected());
        EXPECT_TRUE(view->settingsApplied());
        EXPECT_TRUE(view->traceDb()->impl()->isTraceLoaded());
        EXPECT_EQ(view->traceDb()->impl()->sessionNumber(), view->sessionId());
        EXPECT_FALSE(view->chartPlugins().empty());
        EXPECT_FALSE(view->isWindowModified());
        // The trace went into the recent traces.
        const std::list<LoadedTraceInfo> recent = m_settings.recentTraceFiles();
        ASSERT_FALSE(recent.empty());
        EXPECT_EQ(recent.front().path, file);
        EXPECT_FALSE(recent.front().isRemote());
        // A second completion does nothing more.
        const std::size_t states = m_states.size();
        QMetaObject::invokeMethod(view, "finishLoading");
        EXPECT_EQ(m_states.size(), states);
    }
}

TEST_F(TraceViewLoadTest, OpenReplyTellsTheEventKinds)
{
    const fs::path path = testsupport::realOtf2Archive("ping-pong-otf2");
    if (path.empty())
        return;
    QPointer<TraceView> view = openView(path);
    ASSERT_TRUE(spin([&] { return loaded() || failed() || gone(view); }));
    ASSERT_TRUE(loaded());
    TraceFeatureFlags flags;
    flags.setTraceFeatures(view->traceDb()->impl()->openReply().traceFeatures);
    // An event trace without samples: the event mode has nothing to choose.
    EXPECT_TRUE(flags.third);
    EXPECT_FALSE(flags.second);
    EXPECT_FALSE(view->traceHoldsEventsAndSamples());
    EXPECT_EQ(effectiveEventMode(0, view->traceDb().get()), 1);
}

TEST_F(TraceViewLoadTest, FailedOpenShowsTheServersReasonAndClosesTheWindow)
{
    testsupport::TempDir dir;
    const fs::path notATrace = dir.path() / "notes.txt";
    std::ofstream(notATrace) << "not a trace\n";
    const struct {
        fs::path path;
        const char* expected;
    } rows[] = {
        { dir.path() / "missing" / "traces.otf2", "File does not exist" },
        { notATrace, "is not in recognizable format" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path.string());
        m_states.clear();
        closeMessageBoxes();
        QPointer<TraceView> view = openView(row.path);
        ASSERT_TRUE(spin([&] { return gone(view) || loaded(); }));
        EXPECT_TRUE(view.isNull());
        EXPECT_TRUE(failed());
        const auto boxes = messageBoxes();
        ASSERT_FALSE(boxes.empty());
        QStringList texts;
        for (QMessageBox* box : boxes)
            texts << box->text();
        EXPECT_TRUE(texts.join('\n').contains(QLatin1String(row.expected))) << texts.join('\n').toStdString();
        // Acknowledging the box offers the open dialog again.
        const int dialogs = m_host.openDialogsShown();
        for (QMessageBox* box : boxes) {
            if (box->windowTitle() == QStringLiteral("Orvane Error"))
                box->button(QMessageBox::Ok)->click();
        }
        EXPECT_EQ(m_host.openDialogsShown(), dialogs + 1);
    }
}

TEST_F(TraceViewLoadTest, ComparisonSessionIsRefusedWithoutThrowing)
{
    QPointer<TraceView> view = openView("/traces/session.OCompare");
    ASSERT_TRUE(spin([&] { return gone(view); }, std::chrono::seconds(10)));
    EXPECT_TRUE(failed());
    const auto boxes = messageBoxes();
    ASSERT_EQ(boxes.size(), 1U);
    EXPECT_EQ(boxes.front()->text(), QStringLiteral("May not open comparison sessions with a trace view!"));
}

// The subset dialog of a partial load: Cancel closes the view, Ok loads the
// chosen locations and kinds of events.
TEST_F(TraceViewLoadTest, SubsetDialogChoosesWhatIsLoaded)
{
    const fs::path path = testsupport::realOtf2Archive("ping-pong-otf2");
    if (path.empty())
        return;
    for (const bool accept : { false, true }) {
        SCOPED_TRACE(accept ? "accepted" : "cancelled");
        m_states.clear();
        QPointer<TraceView> view = openView(path, true);
        ASSERT_TRUE(spin([&] { return gone(view) || view->subsetDialog(); }));
        ASSERT_TRUE(view);
        QPointer<PartialLoadingDialog> dialog = view->subsetDialog();
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Open Subset"));
        EXPECT_FALSE(view->isVisible());
        EXPECT_FALSE(view->traceDb()->impl()->isPollingProgress());

        PartialLoadingWidget* widget = dialog->widget();
        auto* types = widget->findChild<QComboBox*>();
        ASSERT_NE(types, nullptr);
        ASSERT_GE(types->count(), 2);
        EXPECT_EQ(types->itemText(0), QStringLiteral("Process Groups"));
        EXPECT_EQ(types->itemText(1), QStringLiteral("Hierarchy"));
        auto* processes = widget->findChild<QListWidget*>();
        ASSERT_NE(processes, nullptr);
        ASSERT_EQ(processes->count(), view->traceDb()->context().processes.size());
        ASSERT_GE(processes->count(), 2);
        auto* buttons = widget->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        if (!accept) {
            buttons->button(QDialogButtonBox::Cancel)->click();
            ASSERT_TRUE(spin([&] { return gone(view); }, std::chrono::seconds(10)));
            continue;
        }
        EXPECT_FALSE(widget->isSelectionModified());
        QListWidgetItem* left = processes->item(processes->count() - 1);
        const int leftOut = left->data(Qt::UserRole).toInt();
        const int kept = processes->item(0)->data(Qt::UserRole).toInt();
        left->setCheckState(Qt::Unchecked);
        for (QCheckBox* check : widget->findChildren<QCheckBox*>()) {
            if (check->text() == QStringLiteral("Messages"))
                check->setChecked(false);
        }
        EXPECT_TRUE(widget->isSelectionModified());
        // The dialog is gone once accepted.
        buttons->button(QDialogButtonBox::Ok)->click();
        ASSERT_TRUE(spin([&] { return loaded() || failed() || gone(view); }));
        ASSERT_TRUE(loaded());
        EXPECT_TRUE(view->isVisible());
        const GeneralSettings& general = view->traceSettings()->general();
        EXPECT_FALSE(general.loadMessages());
        EXPECT_TRUE(general.loadIOEvents());
        EXPECT_FALSE(view->traceDb()->impl()->isLocationLoaded(leftOut));
        EXPECT_TRUE(view->traceDb()->impl()->isLocationLoaded(kept));
    }
}

// One worker: with more, the server fails a load that is stopped, closing
// the trace, instead of ending it early.
class TraceViewStopTest : public TraceViewFixture {
public:
    TraceViewStopTest() { m_workers = 1; }
};

// Ranks that call one function over and over: enough events that reading
// them takes a while.
fs::path writeLargeArchive(const fs::path& dir)
{
    using namespace otf2test;
    constexpr std::uint32_t ranks = 8;
    constexpr std::uint64_t calls = 250'000;
    Otf2ArchiveWriter w;
    w.creator("large fixture");
    w.clockProperties({ .timerResolution = 1'000'000'000, .globalOffset = 0, .traceLength = 4 * calls + 10 });
    w.paradigm({ .paradigm = Paradigm::User, .name = "User", .paradigmClass = ParadigmClass::Process });
    w.systemTreeNode({ .id = 0, .name = "node", .className = "node" });
    w.region({ .id = 0, .name = "main", .paradigm = Paradigm::User });
    w.region({ .id = 1, .name = "step", .paradigm = Paradigm::User });
    for (std::uint32_t rank = 0; rank < ranks; ++rank) {
        const std::uint64_t location = std::uint64_t { rank } << 32;
        w.locationGroup({ .id = rank, .name = "rank " + std::to_string(rank), .systemTreeParent = 0 });
        w.location({ .id = location, .name = "Master thread", .group = rank });
        w.enter(location, 1, 0);
        for (std::uint64_t call = 0; call < calls; ++call)
            w.enter(location, 2 + 4 * call, 1).leave(location, 4 + 4 * call, 1);
        w.leave(location, 4 * calls + 5, 0);
    }
    return w.write(dir);
}

TEST_F(TraceViewStopTest, StopAndShowEndsALargeLoadWithAUsableWindow)
{
    testsupport::TempDir dir;
    fs::path path = "/work/benchdata/otf2-64p-10M/trace.otf2";
    if (!fs::exists(path))
        path = writeLargeArchive(dir.path());
    QPointer<TraceView> view = openView(path);
    // Events are loading: the second phase has started and made progress.
    ASSERT_TRUE(spin([&] {
        return gone(view) || failed()
            || (view->eventsRequested() && view->traceDb()->impl()->isPollingProgress() && view->progressBar()
                && view->progressBar()->value() > 0);
    }));
    ASSERT_TRUE(view);
    ASSERT_NE(view->stopAndShowButton(), nullptr);
    const auto stopped = std::chrono::steady_clock::now();
    view->stopAndShowButton()->click();
    ASSERT_TRUE(spin([&] { return loaded() || failed() || gone(view); }));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopped);
    std::cout << "Stop && Show ended the load after " << took.count() << " ms\n";
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->stopAndShowButton(), nullptr);
    EXPECT_TRUE(view->traceDb()->impl()->isTraceLoaded());
    EXPECT_FALSE(view->chartPlugins().empty());
    EXPECT_TRUE(messageBoxes().empty());
}

} // namespace
