// Opening locations from the main window on the real internal server, with
// trace views a test maker records: what opens at once, what is asked about
// first, what is refused with a message, and the numbers the views get.

#include "InternalServer.h"
#include "MainWindow.h"
#include "MainWindowDecidesQuitting.h"
#include "SuiteInternalServer.h"

#include "boss/files/FileRoots.h"

#include "opendialog/WaitingForServerConnection.h"
#include "query/FileTransferQueries.h"
#include "query/QueryManager.h"
#include "remote/RemoteAccess.h"
#include "server/boss/network/ServerProcessSupport.h"
#include "settings/ApplicationSettings.h"
#include "shared/TransactionalServerConnection.h"
#include "support/SettingsSandbox.h"
#include "support/TempDir.h"
#include "support/TestData.h"
#include "widgets/ViewWindow.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int deadlineMs = 20000;

QString qPath(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

using apptest::deleteTopLevelWindows;

// A trace view as far as the main window sees one, recording what it was
// given.
class RecordedView : public ViewWindow {
public:
    RecordedView(std::shared_ptr<TransactionalServerConnection> connection, quint32 number, LoadedTraceInfo info)
        : connection(std::move(connection))
        , number(number)
        , info(std::move(info))
    {
    }

    void updateWindowMenu() override { }
    bool hasUnsavedSettings() const override { return false; }
    void saveSettings() override { }
    bool isTraceView() const override { return true; }

    std::shared_ptr<TransactionalServerConnection> connection;
    quint32 number;
    LoadedTraceInfo info;
};

// The type the server tells of a path over a connection; proves that the
// connection a view was given works.
std::string fileTypeOver(const std::shared_ptr<TransactionalServerConnection>& connection, const QString& path)
{
    QueryManager<FileTypeQuery> manager(
        [&connection](TransactionManager* transactions) { transactions->setConnection(connection); });
    std::optional<FileTypeData> answer;
    manager.request({ path.toStdString() }, [&answer](FileTypeData data) { answer = std::move(data); });
    if (!QTest::qWaitFor([&answer] { return answer.has_value(); }, deadlineMs))
        return "no answer";
    return answer->success ? answer->fileType : "failed: " + answer->message;
}

class TraceOpeningTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_server = apptest::startSuiteServer(); }
    static void TearDownTestSuite() { apptest::stopSuiteServer(s_server); }

    TraceOpeningTest() { makeMainWindow(true); }

    ~TraceOpeningTest() override
    {
        m_window.reset();
        deleteTopLevelWindows();
    }

    void makeMainWindow(bool withViews)
    {
        m_window.reset();
        m_window = std::make_unique<MainWindow>(m_settings);
        m_window->setOpenDialogFactory([this](int page, QWidget* parent) {
            m_dialogPages.push_back(page);
            auto* dialog = new QDialog(parent);
            m_dialogs.emplace_back(dialog);
            return dialog;
        });
        if (withViews) {
            m_window->setTraceViewMaker([this](std::shared_ptr<TransactionalServerConnection> connection,
                                            quint32 number, const LoadedTraceInfo& info) {
                auto* view = new RecordedView(std::move(connection), number, info);
                m_made.emplace_back(view);
                return view;
            });
        }
    }

    fs::path file(const std::string& name, const std::string& contents)
    {
        const fs::path path = m_dir.path() / name;
        std::ofstream(path) << contents;
        return path;
    }

    // The texts of the message boxes on screen.
    static QStringList messages()
    {
        QStringList texts;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                texts.append(box->text());
        }
        return texts;
    }

    static bool showsMessageWith(const QString& part)
    {
        return QTest::qWaitFor(
            [&part] {
                const QStringList texts = messages();
                return std::any_of(
                    texts.begin(), texts.end(), [&part](const QString& text) { return text.contains(part); });
            },
            deadlineMs);
    }

    bool showsOpenDialog() const
    {
        return std::any_of(m_dialogs.begin(), m_dialogs.end(),
            [](const QPointer<QDialog>& dialog) { return dialog && dialog->isVisible(); });
    }

    static QPointer<WaitingForServerConnection> waitingWindow()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* waiting = qobject_cast<WaitingForServerConnection*>(widget))
                return waiting;
        }
        return nullptr;
    }

    static fs::path realArchive() { return testsupport::realOtf2Archive("ping-pong-otf2"); }

    static inline std::unique_ptr<InternalServer> s_server;
    apptest::MainWindowDecidesQuitting m_quitting;
    testsupport::SettingsSandbox m_sandbox;
    ApplicationSettings m_settings;
    testsupport::TempDir m_dir;
    std::unique_ptr<MainWindow> m_window;
    std::vector<QPointer<RecordedView>> m_made;
    std::vector<QPointer<QDialog>> m_dialogs;
    std::vector<int> m_dialogPages;
};

// Locations from the command line, the recent list or remote control are
// untrusted: each that cannot be a trace is said in a message box, nothing
// is opened, and the open dialog stays to go on from.
TEST_F(TraceOpeningTest, WhatCannotBeOpenedIsSaidAndTheOpenDialogStays)
{
    const fs::path fifo = m_dir.path() / "pipe.otf2";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(m_dir.path() / "empty");
    struct Case {
        QString location;
        QString message;
    };
    const std::vector<Case> cases {
        { qPath(m_dir.path() / "missing.otf2"), QStringLiteral("does not exist") },
        { qPath(file("notes.txt", "just some words\n")), QStringLiteral("was not recognized") },
        { qPath(fifo), QStringLiteral("is not a regular file") },
        { QStringLiteral("/dev/zero"), QStringLiteral("is not a regular file") },
        { qPath(m_dir.path() / "empty"), QStringLiteral("holds no trace file") },
        { QStringLiteral("ftp://node7/run.otf2"), QStringLiteral("only local paths and server locations") },
        { qPath(file("flow.json", R"({"workflow": {"tasks": []}})")), QStringLiteral("is a workflow") },
        { qPath(file("both.OCOMPARE", "x")), QStringLiteral("is a comparison session") },
        { QStringLiteral("node7:0:") + qPath(m_dir.path() / "gone.otf2"),
            QStringLiteral("Please select a valid port between 1 - 65535.") },
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.location.toStdString());
        makeMainWindow(true);
        EXPECT_EQ(m_window->openRemoteTraceLocation(entry.location), nullptr);
        EXPECT_TRUE(showsMessageWith(entry.message)) << messages().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(showsOpenDialog());
        EXPECT_TRUE(m_made.empty());
        // The waiting window, if any, has gone; the message and dialog stay.
        EXPECT_TRUE(QTest::qWaitFor([] { return !waitingWindow(); }, deadlineMs));
        EXPECT_FALSE(m_window->pruneClosedWindows());
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(widget))
                widget->close();
        }
        m_dialogs.clear();
    }
}

TEST_F(TraceOpeningTest, AComparisonSessionIsRefusedEvenAsATrace)
{
    const fs::path session = file("s.ocompare", "x");
    EXPECT_EQ(m_window->localFileOpen(qPath(session), true), nullptr);
    EXPECT_TRUE(showsMessageWith(QStringLiteral("is a comparison session")));
    EXPECT_TRUE(m_made.empty());
}

TEST_F(TraceOpeningTest, TraceFilesOpenAtOnceOnAWorkingConnection)
{
    const fs::path archive = realArchive();
    if (archive.empty())
        return;
    ViewWindow* view = m_window->localFileOpen(qPath(archive));
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(m_made.size(), 1u);
    EXPECT_EQ(m_made[0].data(), view);
    EXPECT_EQ(m_made[0]->number, 1u);
    EXPECT_EQ(m_made[0]->info.path, qPath(archive));
    EXPECT_FALSE(m_made[0]->info.server.has_value());
    EXPECT_FALSE(m_made[0]->info.loadPartially);
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(m_window->views().contains(view));
    EXPECT_TRUE(m_settings.lastFileOpenDirectories().contains(qPath(archive.parent_path())));
    EXPECT_EQ(fileTypeOver(m_made[0]->connection, qPath(archive)), Ctp::FileType::otf2);

    // Its folder opens the same file, by its canonical path.
    ViewWindow* again = m_window->localFileOpen(qPath(archive.parent_path()));
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(m_made.size(), 2u);
    EXPECT_EQ(m_made[1]->number, 2u);
    EXPECT_EQ(m_made[1]->info.path, QFileInfo(qPath(archive)).canonicalFilePath());
    EXPECT_NE(m_made[1]->connection, m_made[0]->connection);
    EXPECT_TRUE(messages().isEmpty()) << messages().join(QLatin1Char('|')).toStdString();
}

// The open dialog and the recent list hand requests over: the partial
// loading asked for reaches the view, and the request names the view made.
TEST_F(TraceOpeningTest, ARequestKeepsItsPartialLoadingAndNamesTheView)
{
    const fs::path archive = realArchive();
    if (archive.empty())
        return;
    const quint32 number = m_window->openTraceRequest({ { std::nullopt, qPath(archive), true }, false, {} });
    ASSERT_EQ(m_made.size(), 1u);
    EXPECT_EQ(number, m_made[0]->number);
    EXPECT_TRUE(m_made[0]->info.loadPartially);
    EXPECT_EQ(m_window->openTraceRequest({ { std::nullopt, qPath(m_dir.path() / "gone.otf2"), true }, false, {} }), 0u);
}

TEST_F(TraceOpeningTest, OtherFilesOpenOnceTheServerHasToldTheirType)
{
    const fs::path json = file("run.json", R"({"traceEvents": []})");
    EXPECT_EQ(m_window->openRemoteTraceLocation(qPath(json)), nullptr);
    const QPointer<WaitingForServerConnection> waiting = waitingWindow();
    ASSERT_TRUE(waiting);
    EXPECT_TRUE(waiting->windowTitle().startsWith(QStringLiteral("Waiting for connection to: ")));
    EXPECT_TRUE(waiting->windowTitle().endsWith(qPath(json)));
    EXPECT_TRUE(m_made.empty());

    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_made.empty(); }, deadlineMs));
    EXPECT_EQ(m_made[0]->number, 1u);
    EXPECT_EQ(m_made[0]->info.path, qPath(json));
    EXPECT_TRUE(QTest::qWaitFor([&waiting] { return waiting.isNull(); }, deadlineMs));
    // The view took the connection over and can use it.
    EXPECT_EQ(fileTypeOver(m_made[0]->connection, qPath(json)), Ctp::FileType::chromeTrace);

    // Vouched for as a trace, the same file opens at once.
    ASSERT_NE(m_window->localFileOpen(qPath(json), true), nullptr);
    EXPECT_EQ(m_made.back()->number, 2u);
    EXPECT_TRUE(messages().isEmpty()) << messages().join(QLatin1Char('|')).toStdString();
}

TEST_F(TraceOpeningTest, StopAbandonsTheQuestion)
{
    const fs::path json = file("run.json", R"({"traceEvents": []})");
    const fs::path archive = realArchive();
    if (archive.empty())
        return;
    // A view keeps the program from ending when the waiting window goes.
    ASSERT_NE(m_window->localFileOpen(qPath(archive)), nullptr);
    EXPECT_EQ(m_window->openRemoteTraceLocation(qPath(json)), nullptr);
    const QPointer<WaitingForServerConnection> waiting = waitingWindow();
    ASSERT_TRUE(waiting);
    QPushButton* stop = nullptr;
    for (QPushButton* button : waiting->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("&Stop"))
            stop = button;
    }
    ASSERT_NE(stop, nullptr);
    QTest::mouseClick(stop, Qt::LeftButton);
    // Once the window is gone its question is cancelled: no answer can
    // make a view any more.
    ASSERT_TRUE(QTest::qWaitFor([&waiting] { return waiting.isNull(); }, deadlineMs));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_made.size(), 1u);
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(TraceOpeningTest, NamedTracesOpenOneAfterAnotherEachWithItsOwnNumber)
{
    const fs::path archive = realArchive();
    if (archive.empty())
        return;
    const fs::path json = file("run.json", R"({"traceEvents": []})");
    m_window->openTraces({ qPath(archive), qPath(json), qPath(archive.parent_path()) });
    // The first at once, the others later.
    EXPECT_EQ(m_made.size(), 1u);
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_made.size() == 3; }, deadlineMs));
    std::vector<quint32> numbers;
    QStringList paths;
    for (const QPointer<RecordedView>& view : m_made) {
        ASSERT_TRUE(view);
        numbers.push_back(view->number);
        paths.append(view->info.path);
    }
    EXPECT_EQ(numbers, (std::vector<quint32> { 1, 2, 3 }));
    EXPECT_EQ(paths, (QStringList { qPath(archive), qPath(json), QFileInfo(qPath(archive)).canonicalFilePath() }));
    EXPECT_EQ(m_window->views().size(), 3);
    EXPECT_FALSE(showsOpenDialog());
}

TEST_F(TraceOpeningTest, NamedTracesThatOpenNothingLeaveTheOpenDialog)
{
    m_window->openTraces({});
    EXPECT_TRUE(m_dialogPages.empty());
    m_window->openTraces({ qPath(m_dir.path() / "a.otf2"), qPath(m_dir.path() / "b.otf2") });
    ASSERT_TRUE(QTest::qWaitFor([] { return messages().size() == 2; }, deadlineMs));
    EXPECT_TRUE(showsOpenDialog());
    EXPECT_EQ(m_dialogPages.size(), 1u);
}

TEST_F(TraceOpeningTest, WithoutATraceViewTheOpenDialogStaysAndSaysWhy)
{
    makeMainWindow(false);
    const fs::path archive = file("run.otf2", "x");
    EXPECT_FALSE(m_window->canOpenTraces());
    EXPECT_EQ(m_window->localFileOpen(qPath(archive)), nullptr);
    EXPECT_TRUE(showsMessageWith(QStringLiteral("this build of the program has no trace view")));
    EXPECT_TRUE(showsOpenDialog());
}

TEST_F(TraceOpeningTest, RemoteControlNamesTheViewMadeOrZero)
{
    const fs::path archive = realArchive();
    if (archive.empty())
        return;
    uint id = 99;
    emit RemoteAccess::instance()->openLocalTraceView(qPath(archive), id);
    ASSERT_EQ(m_made.size(), 1u);
    EXPECT_EQ(id, m_made[0]->number);

    id = 99;
    emit RemoteAccess::instance()->openLocalTraceView(qPath(m_dir.path() / "missing.otf2"), id);
    EXPECT_EQ(id, 0u);
    EXPECT_TRUE(showsMessageWith(QStringLiteral("does not exist")));

    // Asked about first: no view yet, so none is named.
    id = 99;
    emit RemoteAccess::instance()->openLocalTraceView(qPath(file("run.json", R"({"traceEvents": []})")), id);
    EXPECT_EQ(id, 0u);
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_made.size() == 2; }, deadlineMs));
}

// The stand-alone server with an operator's password, over loopback.
class TraceOpeningLoginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::ofstream(m_dir.path() / "password") << "the operator's secret\n";
        m_server = std::make_unique<servertest::ServerProcess>(std::vector<std::string> { "--ports", "0", "--workers",
            "1", "--password-file", (m_dir.path() / "password").string(), "--root", m_dir.path().string() });
        m_port = m_server->port();
        ASSERT_NE(m_port, 0) << m_server->errors();
        m_window = std::make_unique<MainWindow>(m_settings);
        m_window->setOpenDialogFactory([](int, QWidget* parent) { return new QDialog(parent); });
        m_window->setTraceViewMaker([this](std::shared_ptr<TransactionalServerConnection> connection, quint32 number,
                                        const LoadedTraceInfo& info) {
            auto* view = new RecordedView(std::move(connection), number, info);
            m_views.emplace_back(view);
            return view;
        });
    }
    void TearDown() override
    {
        m_window.reset();
        deleteTopLevelWindows();
    }

    apptest::MainWindowDecidesQuitting m_quitting;
    testsupport::SettingsSandbox m_sandbox;
    ApplicationSettings m_settings;
    testsupport::TempDir m_dir;
    std::unique_ptr<servertest::ServerProcess> m_server;
    std::uint16_t m_port = 0;
    std::unique_ptr<MainWindow> m_window;
    std::vector<QPointer<RecordedView>> m_views;
};

// "host:port:path" opens the path on that server; a trace file at once.
TEST_F(TraceOpeningLoginTest, AServerLocationOpensOnThatServer)
{
    for (const QString& host : { QStringLiteral("127.0.0.1"), QStringLiteral("[::1]") }) {
        SCOPED_TRACE(host.toStdString());
        ViewWindow* view
            = m_window->openRemoteTraceLocation(QStringLiteral("%1:%2:/runs/a.otf2").arg(host).arg(m_port));
        ASSERT_NE(view, nullptr);
        ASSERT_FALSE(m_views.empty());
        const RecordedView& made = *m_views.back();
        EXPECT_EQ(made.info.path, QStringLiteral("/runs/a.otf2"));
        ASSERT_TRUE(made.connection->serverConnection());
        const ServerConfiguration server = made.connection->serverConnection()->configuration();
        EXPECT_EQ(server.server, QString(host).remove(QLatin1Char('[')).remove(QLatin1Char(']')));
        EXPECT_EQ(server.socketPort, m_port);
        EXPECT_TRUE(made.connection->isStarted());
    }
}

// A refused password is asked again; giving up then ends in the socket
// error's message box, and nothing is opened.
TEST_F(TraceOpeningLoginTest, ARefusedLoginIsSaid)
{
    std::vector<bool> asked;
    m_window->setCredentialsPrompt([&asked](const ServerConnection::Credentials&, bool again) {
        asked.push_back(again);
        return std::optional<ServerConnection::Credentials>();
    });
    ServerConfiguration server;
    server.server = QStringLiteral("127.0.0.1");
    server.socketPort = m_port;
    server.authenticationType = ServerConfiguration::EncryptedPassword;
    server.user = QString::fromStdString(m_server->user());
    server.password = QStringLiteral("a wrong guess");
    EXPECT_EQ(m_window->openTrace({ server, QStringLiteral("/runs/run.json"), false }), nullptr);

    const QString title = QStringLiteral("Socket Error while connecting to 127.0.0.1:%1").arg(m_port);
    QPointer<QMessageBox> box;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* found = qobject_cast<QMessageBox*>(widget); found && found->isVisible())
                    box = found;
            }
            return !box.isNull();
        },
        deadlineMs));
    EXPECT_EQ(box->windowTitle(), title);
    EXPECT_EQ(box->text(), QStringLiteral("The login was canceled."));
    EXPECT_EQ(asked, (std::vector<bool> { true }));
    EXPECT_TRUE(m_views.empty());
    // The connection is gone with its waiting window: no second message.
    EXPECT_TRUE(QTest::qWaitFor(
        [] {
            const QWidgetList windows = QApplication::topLevelWidgets();
            return std::none_of(windows.begin(), windows.end(),
                [](QWidget* widget) { return qobject_cast<WaitingForServerConnection*>(widget) != nullptr; });
        },
        deadlineMs));
    QCoreApplication::processEvents();
    int boxes = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        boxes += qobject_cast<QMessageBox*>(widget) && widget->isVisible() ? 1 : 0;
    EXPECT_EQ(boxes, 1);
}

} // namespace
