// Remote control reaching trace views on the real internal server, in
// process through the remote-control object.

#include "RegistryTestSupport.h"
#include "TraceViewFixture.h"

#include "remote/RemoteAccess.h"
#include "shared/trace/TraceDb.h"
#include "support/Otf2ArchiveWriter.h"
#include "support/TempDir.h"
#include "support/TestData.h"

#include <QSignalSpy>

#include <filesystem>

namespace {

using viewtest::TraceViewFixture;
namespace fs = std::filesystem;

// Two ranks, nanosecond ticks, the events end at 12.5 seconds.
fs::path writeLongArchive(const fs::path& dir)
{
    using namespace otf2test;
    Otf2ArchiveWriter w;
    w.creator("remote fixture");
    w.clockProperties({ .timerResolution = 1'000'000'000, .globalOffset = 0, .traceLength = 12'500'000'000 });
    w.paradigm({ .paradigm = Paradigm::User, .name = "User", .paradigmClass = ParadigmClass::Process });
    w.systemTreeNode({ .id = 0, .name = "node", .className = "node" });
    w.region({ .id = 0, .name = "main", .paradigm = Paradigm::User });
    for (std::uint32_t rank = 0; rank < 2; ++rank) {
        const std::uint64_t location = std::uint64_t { rank } << 32;
        w.locationGroup({ .id = rank, .name = "rank " + std::to_string(rank), .systemTreeParent = 0 });
        w.location({ .id = location, .name = "Master thread", .group = rank });
        w.enter(location, 0, 0).leave(location, 12'500'000'000, 0);
    }
    return w.write(dir);
}

class TraceViewRemoteTest : public TraceViewFixture {
protected:
    // A loaded view whose session remote control knows.
    TraceView* openRegistered(const fs::path& path)
    {
        TraceView* view = openLoadedView(path);
        if (view)
            m_access->registerSession(view->sessionId());
        return view;
    }

    RemoteAccess* m_access = RemoteAccess::instance();
    testsupport::TempDir m_dir;
};

TEST_F(TraceViewRemoteTest, PropertiesAndTitleComeFromTheMatchingViewOnly)
{
    const fs::path pingPong = testsupport::realOtf2Archive("ping-pong-otf2");
    if (pingPong.empty())
        return;
    QPointer<TraceView> first = openRegistered(pingPong);
    const fs::path longPath = writeLongArchive(m_dir.path() / "long");
    QPointer<TraceView> second = openRegistered(longPath);
    ASSERT_TRUE(first && second);
    ASSERT_NE(first->sessionId(), second->sessionId());

    const QStringList lines = m_access->sessionInfo(second->sessionId());
    const ContextData& context = second->traceDb()->context();
    const QStringList expected {
        QStringLiteral("Session Type: Trace View"),
        QStringLiteral("File: ") + second->traceDb()->impl()->traceLocation(),
        QStringLiteral("Clock Period: 1 ns"),
        QStringLiteral("Trace Period begin: 0 s"),
        QStringLiteral("Trace Period end: 12.5 s"),
        QStringLiteral("Number of Processes: %1").arg(context.processes.size()),
        QStringLiteral("Creator: remote fixture"),
        QStringLiteral("Version: %1.%2.%3 %4")
            .arg(context.version.major)
            .arg(context.version.minor)
            .arg(context.version.patch)
            .arg(context.versionString),
    };
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(lines[1].contains(QString::fromStdString(longPath.string())));
    EXPECT_GE(context.processes.size(), 2);

    // The other view answers for its own session only.
    const QStringList firstLines = m_access->sessionInfo(first->sessionId());
    ASSERT_EQ(firstLines.size(), 8);
    EXPECT_TRUE(firstLines[1].contains(QString::fromStdString(pingPong.string())));

    // A session nobody has is refused and nobody answers.
    const uint unknown = second->sessionId() + 100;
    QSignalSpy status(m_access, &RemoteAccess::status);
    EXPECT_TRUE(m_access->sessionInfo(unknown).isEmpty());
    ASSERT_EQ(status.size(), 1);
    EXPECT_EQ(status.front().at(0).toUInt(), RemoteAccess::StatusUnknownSession);
    QStringList direct;
    emit m_access->traceViewInfo(direct, unknown);
    EXPECT_TRUE(direct.isEmpty());

    for (const QPointer<TraceView>& view : { first, second }) {
        QString title = QStringLiteral("unchanged");
        emit m_access->traceViewTitle(title, view->sessionId());
        EXPECT_EQ(title, view->windowTitle());
    }
    QString title = QStringLiteral("unchanged");
    emit m_access->traceViewTitle(title, unknown);
    EXPECT_EQ(title, QStringLiteral("unchanged"));

    QList<double> period;
    emit m_access->traceTimePeriod(period, RemoteAccess::TimeInSeconds, second->sessionId());
    ASSERT_EQ(period.size(), 2);
    EXPECT_DOUBLE_EQ(period[1], 12.5);
}

TEST_F(TraceViewRemoteTest, DisplaysAreOpenedListedNamedAndClosed)
{
    const fs::path pingPong = testsupport::realOtf2Archive("ping-pong-otf2");
    if (pingPong.empty())
        return;
    // A chart kind of the test's own: the program's displays arrive later.
    registrytest::TestPrototypes prototypes;
    prototypes.add(DisplayKind { "CallTreeDisplay", "Call Tree", 501, DisplayPluginInterface::ChartLayout, 1,
        { 0.5F, 0.5F }, false, true, "", "", "" });
    m_states.clear();
    QPointer<TraceView> view = openView(pingPong, false, prototypes.all());
    ASSERT_TRUE(spin([&] { return loaded() || failed() || !view; }));
    ASSERT_TRUE(view && loaded());
    // Displays open once the layout is in place after the settings.
    ASSERT_TRUE(spin([&] { return !view || view->displayLayout(); }));
    m_access->registerSession(view->sessionId());
    const uint session = view->sessionId();
    QStringList before;
    emit m_access->displayIdentifierList(before, session);

    // A name no prototype has opens nothing.
    emit m_access->openNewDisplay(QStringLiteral("No Such Display"), session);
    emit m_access->openNewDisplay(QStringLiteral("Call Tree"), session + 100);
    QStringList unchanged;
    emit m_access->displayIdentifierList(unchanged, session);
    EXPECT_EQ(unchanged.size(), before.size());

    emit m_access->openNewDisplay(QStringLiteral("Call Tree"), session);
    QStringList after;
    emit m_access->displayIdentifierList(after, session);
    // Chart displays need the view's layout tree, which the view makes
    // once it is wired to it.
    if (!view->displayLayout())
        GTEST_SKIP() << "the trace view has no display layout yet";
    ASSERT_EQ(after.size(), before.size() + 1);
    QString opened;
    for (const QString& identifier : after) {
        if (!before.contains(identifier))
            opened = identifier;
    }
    ASSERT_FALSE(opened.isEmpty());
    QString name = QStringLiteral("unchanged");
    emit m_access->displayIdentifierToTitle(opened, name, session);
    EXPECT_EQ(name, QStringLiteral("Call Tree"));
    name = QStringLiteral("unchanged");
    emit m_access->displayIdentifierToTitle(QStringLiteral("no such id"), name, session);
    EXPECT_EQ(name, QStringLiteral("unchanged"));
    QStringList other;
    emit m_access->displayIdentifierList(other, session + 100);
    EXPECT_TRUE(other.isEmpty());

    emit m_access->closeDisplaySignal(opened, session + 100);
    QStringList stillThere;
    emit m_access->displayIdentifierList(stillThere, session);
    EXPECT_TRUE(stillThere.contains(opened));
    emit m_access->closeDisplaySignal(opened, session);
    QStringList closed;
    emit m_access->displayIdentifierList(closed, session);
    EXPECT_FALSE(closed.contains(opened));
}

TEST_F(TraceViewRemoteTest, ProcessesAreListedAndNamed)
{
    QPointer<TraceView> view = openRegistered(writeLongArchive(m_dir.path() / "long"));
    ASSERT_TRUE(view);
    const ContextData& context = view->traceDb()->context();
    QList<uint> expected;
    for (const std::int32_t id : context.processIds)
        expected.append(static_cast<uint>(id));
    EXPECT_EQ(m_access->listProcesses(true, view->sessionId()), expected);
    ASSERT_FALSE(expected.isEmpty());
    QString name;
    emit m_access->processIdToName(name, expected.front(), view->sessionId());
    EXPECT_EQ(name, context.processes.value(static_cast<std::int32_t>(expected.front())).name);
    EXPECT_FALSE(name.isEmpty());
    name = QStringLiteral("unchanged");
    emit m_access->processIdToName(name, expected.front(), view->sessionId() + 100);
    EXPECT_EQ(name, QStringLiteral("unchanged"));
}

TEST_F(TraceViewRemoteTest, RemoteCloseDoesNotAskAndKeepsTheSaveBehavior)
{
    const fs::path pingPong = testsupport::realOtf2Archive("ping-pong-otf2");
    if (pingPong.empty())
        return;
    for (const int behavior : { 1, 2, 3 }) {
        SCOPED_TRACE(behavior);
        m_settings.saveBehavior = behavior;
        QPointer<TraceView> view = openRegistered(pingPong);
        ASSERT_TRUE(view);
        // Unsaved settings would make a user close ask.
        view->traceSettings()->general().setEventMode(GeneralSettings::Events);
        const uint session = view->sessionId();

        emit m_access->closeTraceView(session + 100);
        EXPECT_TRUE(view->isVisible());
        EXPECT_FALSE(view->isCloseConfirmed());

        emit m_access->closeTraceView(session);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(view.isNull() || !view->isVisible());
        EXPECT_EQ(m_settings.saveBehavior.value(), behavior);
        EXPECT_TRUE(messageBoxes().empty());
        delete view.data();
    }
}

} // namespace
