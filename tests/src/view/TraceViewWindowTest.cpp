// The trace view's window before a trace is opened: its menus, the Charts
// tool bar and its toggle, the loading controls with Escape, the modified
// marker, the registrations, the texts it shows, the choice of chart
// plug-ins and what closing tells remote control.

#include "FakeViewHost.h"

#include "../shared/ConnectionTestSupport.h"
#include "display/shared/BaseDisplay.h"
#include "remote/RemoteAccess.h"
#include "settings/ApplicationSettings.h"
#include "settings/DummyDisplaySettings.h"
#include "settings/GeneralSettings.h"
#include "settings/LayoutSettings.h"
#include "shared/trace/TraceDb.h"
#include "support/MessageLog.h"
#include "support/SettingsSandbox.h"
#include "view/DisplayClassName.h"
#include "view/OpenTraceErrorWarningDialog.h"
#include "view/SocketErrorText.h"
#include "view/TraceView.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTcpServer>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using testsupport::SettingsSandbox;
using viewtest::FakeViewHost;

QStringList actionTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator())
            texts << action->text();
    }
    return texts;
}

class TraceViewWindowTest : public ::testing::Test {
protected:
    std::unique_ptr<TraceView> makeView(uint sessionId = 1)
    {
        return std::make_unique<TraceView>(&m_host, nullptr, m_host.displayPrototypes(), &m_settings, sessionId);
    }

    SettingsSandbox m_sandbox;
    ApplicationSettings m_settings;
    FakeViewHost m_host { m_settings };
};

TEST_F(TraceViewWindowTest, MenuBarHoldsTheViewsMenusAndTheHostsEntries)
{
    auto view = makeView();
    QStringList titles;
    for (const QAction* action : view->menuBar()->actions())
        titles << action->text();
    EXPECT_EQ(titles,
        (QStringList { QStringLiteral("&File"), QStringLiteral("&Edit"), QStringLiteral("&Chart"),
            QStringLiteral("T&race"), QStringLiteral("&Window"), QStringLiteral("&Help") }));

    const QMenu* file = view->menuBar()->actions()[0]->menu();
    EXPECT_EQ(actionTexts(file),
        (QStringList { QStringLiteral("&Open..."), QStringLiteral("Open Recent"), QStringLiteral("&Reopen"),
            QStringLiteral("Clone"), QStringLiteral("&Close"), QStringLiteral("&New Comparison Session..."),
            QStringLiteral("&Preferences..."), QStringLiteral("&Save Preferences"),
            QStringLiteral("&Import Preferences..."), QStringLiteral("&Export Preferences..."),
            QStringLiteral("&Shutdown Server..."), QStringLiteral("&Quit") }));
    // The preferences wait for the loaded trace.
    EXPECT_FALSE(file->actions()[8]->isEnabled());

    const QMenu* edit = view->menuBar()->actions()[1]->menu();
    ASSERT_EQ(edit->actions().size(), 2);
    EXPECT_EQ(edit->actions()[0]->shortcut(), QKeySequence(QKeySequence::Undo));
    EXPECT_TRUE(actionTexts(view->menuBar()->actions()[2]->menu()).isEmpty());
    EXPECT_EQ(actionTexts(view->menuBar()->actions()[5]->menu()), QStringList { QStringLiteral("&About") });
    // The Window menu was handed to the main window with the Toolbars menu
    // and the logo action.
    EXPECT_EQ(m_host.windowMenuCall().menu, view->menuBar()->actions()[4]->menu());
    ASSERT_TRUE(m_host.windowMenuCall().submenu);
    EXPECT_EQ(m_host.windowMenuCall().submenu->title(), QStringLiteral("&Toolbars"));
    EXPECT_TRUE(m_host.windowMenuCall().action);
}

TEST_F(TraceViewWindowTest, ChartsToolBarAndItsToggleStayInStep)
{
    auto view = makeView();
    auto* charts = view->findChild<QToolBar*>(QStringLiteral("Charts"));
    ASSERT_NE(charts, nullptr);
    EXPECT_EQ(charts->windowTitle(), QStringLiteral("&Charts"));
    const QPointer<QMenu> toolbars = m_host.windowMenuCall().submenu;
    ASSERT_TRUE(toolbars);
    ASSERT_EQ(toolbars->actions().size(), 1);
    QAction* toggle = toolbars->actions().front();
    EXPECT_EQ(toggle->text(), QStringLiteral("Charts"));
    EXPECT_TRUE(toggle->isChecked());

    toggle->trigger();
    EXPECT_TRUE(charts->isHidden());
    charts->show();
    EXPECT_TRUE(toggle->isChecked());
    charts->hide();
    EXPECT_FALSE(toggle->isChecked());
}

TEST_F(TraceViewWindowTest, LoadingControlsAndEscape)
{
    auto view = makeView();
    EXPECT_EQ(view->sizeHint(), QSize(800, 600));
    EXPECT_EQ(view->minimumSize(), QSize(300, 200));
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Trace View[*] - Orvane"));
    ASSERT_NE(view->progressBar(), nullptr);
    EXPECT_EQ(view->progressBar()->minimum(), 0);
    EXPECT_EQ(view->progressBar()->maximum(), 100);
    EXPECT_EQ(view->progressBar()->value(), 0);
    QPushButton* stop = view->stopAndShowButton();
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->text(), QStringLiteral("Stop && Show"));
    EXPECT_EQ(stop->toolTip(),
        QStringLiteral("Abort the loading process and display the data that has been loaded until now (Esc)"));

    QSignalSpy clicked(stop, &QPushButton::clicked);
    // Window shortcuts need the window active.
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QTest::keyClick(view->centralWidget(), Qt::Key_Escape);
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(TraceViewWindowTest, ModifiedMarkerFollowsTheUnsavedSettings)
{
    auto view = makeView();
    TraceSettings* settings = view->traceSettings();
    settings->addSettings(&settings->general());
    EXPECT_FALSE(view->isWindowModified());
    settings->general().setModified(true);
    EXPECT_TRUE(view->isWindowModified());
    settings->general().setModified(false);
    EXPECT_FALSE(view->isWindowModified());
    // A category that is kept rather than saved does not count.
    settings->setSaveBehavior(settings->general().storageName(), TraceSettings::Keep);
    settings->general().setModified(true);
    EXPECT_FALSE(view->isWindowModified());
}

TEST_F(TraceViewWindowTest, RegistrationsAndTheirEnd)
{
    auto first = makeView(41);
    auto second = makeView(42);
    ASSERT_EQ(m_host.views().size(), 2);
    EXPECT_EQ(m_host.views()[0], first.get());
    EXPECT_TRUE(first->isTraceView());
    EXPECT_EQ(first->sessionId(), 41U);
    const std::shared_ptr<TraceDb> trace = first->traceDb();
    EXPECT_EQ(trace->impl()->sessionNumber(), 41U);
    const auto& registered = trace->impl()->registeredViews();
    EXPECT_EQ(std::count(registered.begin(), registered.end(), first->traceModelView()), 1);

    RemoteAccess* remote = RemoteAccess::instance();
    remote->registerSession(41);
    remote->registerSession(42);
    first.reset();
    EXPECT_TRUE(trace->impl()->registeredViews().empty());
    EXPECT_EQ(remote->listSessions(), QList<uint> { 42 });
    second.reset();
    EXPECT_TRUE(remote->listSessions().isEmpty());
}

TEST_F(TraceViewWindowTest, StatusUpdatesMoveTheProgressForwardOnly)
{
    auto view = makeView();
    std::vector<int> states;
    QObject::connect(view.get(), &TraceView::loadingStateChanged, [&states](int state) { states.push_back(state); });
    int closeRequests = 0;
    QObject::connect(view.get(), &BaseView::closeMe, [&closeRequests] { ++closeRequests; });
    const auto update = [&view](const QString& text, int percentage, int error) {
        QMetaObject::invokeMethod(view.get(), "loadingStateUpdate", Q_ARG(QString, text), Q_ARG(int, percentage),
            Q_ARG(double, 0.0), Q_ARG(int, error));
    };
    const QString loading = QStringLiteral("Loading...");
    update(loading, 10, 0);
    update(loading, 40, 0);
    update(loading, 30, 0);
    EXPECT_EQ(view->progressBar()->value(), 40);
    EXPECT_EQ(states, (std::vector<int> { 10, 40, 30 }));

    // 100 with any other text, and more than 100, change nothing.
    update(QStringLiteral("successfully loaded trace"), 100, 0);
    update(QStringLiteral("Successfully loaded trace"), 101, 0);
    EXPECT_FALSE(view->eventsRequested());
    EXPECT_EQ(view->progressBar()->value(), 40);
    EXPECT_NE(view->stopAndShowButton(), nullptr);

    update(QStringLiteral("Error while loading trace"), 100, 9);
    EXPECT_EQ(states.back(), -1);
    EXPECT_EQ(view->progressBar(), nullptr);
    EXPECT_EQ(view->stopAndShowButton(), nullptr);
    EXPECT_EQ(view->statusBar()->currentMessage(), QStringLiteral("Error while loading trace"));
    EXPECT_EQ(closeRequests, 1);
}

// The server gives every trace it reads a range; a trace model without one
// stands in for an empty trace.
TEST_F(TraceViewWindowTest, EmptyTraceIsReportedAndClosesWithoutAsking)
{
    auto* view = makeView().release();
    QPointer<TraceView> watched = view;
    ASSERT_EQ(view->traceDb()->context().stopTime, view->traceDb()->context().startTime);
    std::vector<int> states;
    QObject::connect(view, &TraceView::loadingStateChanged, [&states](int state) { states.push_back(state); });
    bool closeConfirmed = false;
    QObject::connect(view, &QObject::destroyed, [&closeConfirmed](QObject* object) {
        if (auto* base = qobject_cast<BaseView*>(object))
            closeConfirmed = base->isCloseConfirmed();
    });
    QMetaObject::invokeMethod(view, "finishLoading");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
    EXPECT_TRUE(closeConfirmed);
    EXPECT_EQ(states, std::vector<int> { -1 });
    QStringList titles;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget)) {
            titles << box->windowTitle();
            EXPECT_TRUE(box->text().startsWith(QStringLiteral("There are no data available.")));
            box->close();
        }
    }
    EXPECT_EQ(titles, QStringList { QStringLiteral("Empty Trace File") });
}

TEST_F(TraceViewWindowTest, StoredGeometryIsTakenOnceAndKeptAboveTheMinimum)
{
    const struct {
        QSize stored;
        QSize shown;
    } rows[] = {
        { QSize(200, 500), QSize(300, 200) },
        { QSize(500, 150), QSize(300, 200) },
        { QSize(640, 480), QSize(640, 480) },
    };
    for (const auto& row : rows) {
        auto view = makeView();
        LayoutSettings& layout = view->traceSettings()->layout();
        view->traceSettings()->addSettings(&layout);
        layout.setPosition(QPoint(10, 20));
        layout.setSize(row.stored);
        QMetaObject::invokeMethod(view.get(), "restoredSlot");
        EXPECT_EQ(view->size(), row.shown) << row.stored.width() << "x" << row.stored.height();
        EXPECT_TRUE(view->isVisible());
        // Once per view: a later restore leaves the window as it is.
        layout.setSize(QSize(700, 500));
        QMetaObject::invokeMethod(view.get(), "restoredSlot");
        EXPECT_EQ(view->size(), row.shown);
        // Restoring counts as no change.
        EXPECT_FALSE(layout.isModified());
    }
}

TEST_F(TraceViewWindowTest, FinishedSaveClearsTheMarkerOrExplainsTheFailure)
{
    auto view = makeView();
    TraceSettings* settings = view->traceSettings();
    settings->addSettings(&settings->general());
    settings->general().setModified(true);
    ASSERT_TRUE(view->isWindowModified());
    QSignalSpy saved(view.get(), &BaseView::settingsSaved);

    QMetaObject::invokeMethod(
        view.get(), "traceSettingSavedSlot", Q_ARG(TraceSettings::SaveState, TraceSettings::Failure));
    EXPECT_EQ(saved.count(), 0);
    EXPECT_TRUE(view->isWindowModified());
    const auto boxes = view->findChildren<QMessageBox*>();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.front()->text(), QStringLiteral("Cannot save preferences. No write access."));

    QMetaObject::invokeMethod(
        view.get(), "traceSettingSavedSlot", Q_ARG(TraceSettings::SaveState, TraceSettings::Success));
    EXPECT_EQ(saved.count(), 1);
    EXPECT_FALSE(view->isWindowModified());
    EXPECT_FALSE(settings->hasUnsavedChanges());
}

TEST_F(TraceViewWindowTest, RefusedConnectionIsReportedOnceAndClosesTheView)
{
    // A port that nothing listens on.
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    auto view = makeView();
    int closeRequests = 0;
    QObject::connect(view.get(), &BaseView::closeMe, [&closeRequests] { ++closeRequests; });
    ServerConfiguration server;
    server.server = QStringLiteral("127.0.0.1");
    server.socketPort = port;
    view->openTrace(LoadedTraceInfo { server, QStringLiteral("/remote/trace.otf2"), false });
    ASSERT_TRUE(connectiontest::spinUntil([&] { return closeRequests > 0; }, std::chrono::seconds(30)));
    EXPECT_FALSE(view->isConnected());
    EXPECT_FALSE(view->traceSettings()->serverWritable());

    // The box outlives the view; a later error of the connection adds none.
    QMetaObject::invokeMethod(
        view.get(), "socketError", Q_ARG(QAbstractSocket::SocketError, QAbstractSocket::RemoteHostClosedError));
    view.reset();
    QStringList boxes;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget)) {
            boxes << box->windowTitle() + QLatin1Char('|') + box->text();
            box->close();
        }
    }
    ASSERT_EQ(boxes.size(), 1) << boxes.join('\n').toStdString();
    EXPECT_TRUE(boxes.front().startsWith(QStringLiteral("Socket Error while connecting to ")))
        << boxes.front().toStdString();
    EXPECT_TRUE(boxes.front().endsWith(QStringLiteral("|Connection refused"))) << boxes.front().toStdString();
    EXPECT_EQ(closeRequests, 1);
}

TEST(OpenTraceErrorTextTest, TextFollowsTheErrorType)
{
    const QString file = QStringLiteral("/t/a.otf2");
    const struct {
        std::uint32_t type;
        QString message;
        QString expected;
    } rows[] = {
        { 0, QStringLiteral("warnings only"), QString() },
        { 1, QStringLiteral("ignored"),
            QStringLiteral("The file /t/a.otf2 is not in recognizable format.\n\nOrvane supports the following file "
                           "format suffixes: otf and otf2. Please make sure that the trace file is written in one of "
                           "the respective formats.") },
        { 3, QStringLiteral("No such file\nThrown in reader.cpp:12"),
            QStringLiteral("Cannot open trace file /t/a.otf2.\n\nPlease check that:\n\n - you have read access "
                           "permissions for those files\n - all files encompassing the trace have been transferred "
                           "correctly\n - the file limit is sufficient, e.g., try: ulimit -Sn $( ulimit -Hn ) and "
                           "restart Orvane in the same environment\n - the filename and path are spelled correctly\n"
                           "\n\nServer responded with: No such file") },
        { 4, QString(),
            QStringLiteral("An error occurred while reading the file /t/a.otf2.\n\nPlease, check the integrity of the "
                           "file with otfprint or otf2-print.") },
        { 4, QStringLiteral("bad block"),
            QStringLiteral("An error occurred while reading the file /t/a.otf2.\n\nbad block") },
        { 9, QString(), QStringLiteral("Server responded with:\nError category: File does not exist") },
        { 9, QStringLiteral("gone"),
            QStringLiteral("Server responded with:\nError category: File does not exist\nError message: gone") },
        { 14, QStringLiteral("ignored"),
            QStringLiteral(
                "This trace file does not support temporal partial loading. Try to open it without this feature.") },
    };
    for (const auto& row : rows) {
        const QString message = OpenTraceErrorWarningDialog::shortenedMessage(row.message);
        EXPECT_EQ(OpenTraceErrorWarningDialog::errorText(file, row.type, message), row.expected) << row.type;
    }
    // A file name with a place marker stays as it is.
    EXPECT_TRUE(OpenTraceErrorWarningDialog::errorText(QStringLiteral("%2.otf2"), 4, QStringLiteral("x"))
                    .startsWith(QStringLiteral("An error occurred while reading the file %2.otf2.")));
}

TEST(TraceViewTextsTest, SettingsErrorsAndSocketErrors)
{
    const struct {
        int code;
        const char* text;
    } settingsRows[] = {
        { 0, "Cannot initialize local storage directory." },
        { 6, "Cannot read the preference file content." },
        { 9, "Cannot decode the supposedly base64 stream." },
        { 10, "Unknown trace settings error." },
        { -1, "Unknown trace settings error." },
    };
    for (const auto& row : settingsRows)
        EXPECT_EQ(TraceView::settingsErrorText(row.code), QLatin1String(row.text)) << row.code;

    const struct {
        QAbstractSocket::SocketError error;
        const char* text;
    } socketRows[] = {
        { QAbstractSocket::ConnectionRefusedError, "Connection refused" },
        { QAbstractSocket::HostNotFoundError, "Host not found" },
        { QAbstractSocket::UnknownSocketError, "Unknown error" },
        { static_cast<QAbstractSocket::SocketError>(999), "Unknown error" },
    };
    for (const auto& row : socketRows)
        EXPECT_EQ(socketErrorText(row.error), QLatin1String(row.text)) << row.error;
}

// A plug-in with a chosen menu priority.
class PriorityDisplay : public BaseDisplay {
public:
    PriorityDisplay(QString name, int priority, int layout = DisplayPluginInterface::ChartLayout)
        : m_name(std::move(name))
        , m_priority(priority)
        , m_layout(layout)
    {
    }
    QString name() const override { return m_name; }
    QIcon icon() const override { return {}; }
    std::unique_ptr<DisplayPluginInterface> createDisplay() const override { return nullptr; }
    DisplaySettings* settings() const override { return &m_settings; }
    int displayNumber() const override { return m_priority; }
    int layoutKind() const override { return m_layout; }

private:
    QString m_name;
    int m_priority;
    int m_layout;
    mutable DummyDisplaySettings m_settings;
};

TEST(TraceViewChartPluginsTest, OrderedByPriorityWithBadPrioritiesLeftOut)
{
    PriorityDisplay summary(QStringLiteral("summary"), 200);
    PriorityDisplay first(QStringLiteral("first"), 100);
    PriorityDisplay close(QStringLiteral("close"), 105);
    PriorityDisplay hidden(QStringLiteral("hidden"), 10000);
    PriorityDisplay tooLow(QStringLiteral("too low"), -101);
    PriorityDisplay tooHigh(QStringLiteral("too high"), 10001);
    PriorityDisplay lowest(QStringLiteral("lowest"), -100, DisplayPluginInterface::TimelineLayout);
    PriorityDisplay sameAsFirst(QStringLiteral("same as first"), 100);
    PriorityDisplay overview(QStringLiteral("overview"), 1, DisplayPluginInterface::ZoomLayout);

    testsupport::MessageLog log({ QtWarningMsg });
    const auto chosen = TraceView::chartPluginsFor(
        { &summary, &first, &close, &hidden, &tooLow, &tooHigh, &lowest, &sameAsFirst, &overview }, true);
    QStringList names;
    for (DisplayPluginInterface* plugin : chosen)
        names << plugin->name();
    EXPECT_EQ(names,
        (QStringList { QStringLiteral("lowest"), QStringLiteral("first"), QStringLiteral("same as first"),
            QStringLiteral("close"), QStringLiteral("summary"), QStringLiteral("hidden") }));
    EXPECT_EQ(log.lines(),
        (QStringList {
            QStringLiteral("Display Plugin \"BaseDisplay\" has an incorrect menuPriority value of -101. Ignored."),
            QStringLiteral("Display Plugin \"BaseDisplay\" has an incorrect menuPriority value of 10001. Ignored.") }));
}

TEST_F(TraceViewWindowTest, SummaryTimelinesNeedTheServersFeature)
{
    const auto& prototypes = m_host.displayPrototypes();
    const auto classNames = [](const std::vector<DisplayPluginInterface*>& plugins) {
        QStringList names;
        for (DisplayPluginInterface* plugin : plugins)
            names << displayClassName(plugin);
        return names;
    };
    const QStringList with = classNames(TraceView::chartPluginsFor(prototypes, true));
    const QStringList without = classNames(TraceView::chartPluginsFor(prototypes, false));
    for (const char* name : { "IoSummaryTimelineDisplay", "MessageSummaryTimelineDisplay" }) {
        EXPECT_TRUE(with.contains(QLatin1String(name))) << name;
        EXPECT_FALSE(without.contains(QLatin1String(name))) << name;
    }
    EXPECT_EQ(with.size(), without.size() + 2);
    // The zoom overview lives in a tool bar of its own.
    EXPECT_FALSE(with.contains(QStringLiteral("ZoomDisplay")));
}

} // namespace
