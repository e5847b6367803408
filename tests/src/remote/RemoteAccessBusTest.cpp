#include "BusClient.h"
#include "RemoteTestReceivers.h"
#include "remote/RemoteAccess.h"
#include "remote/RemoteControlBus.h"

#include <QDBusConnection>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using remotetest::callRemote;
using remotetest::ClientResult;
using remotetest::FakeTraceView;

namespace {

// Stands in for the main window: every open makes a view with a new session
// id, whose trace loads once the event loop runs again.
class FakeMainWindow : public QObject {
public:
    explicit FakeMainWindow(RemoteAccess& access)
        : m_access(access)
    {
        connect(&access, &RemoteAccess::openLocalTraceView, this, [this](QString, uint& sessionId) {
            sessionId = ++m_lastSessionId;
            auto view = std::make_unique<FakeTraceView>(m_access, sessionId);
            view->displays = { { "master", "Master Timeline" }, { "summary", "Function Summary" } };
            m_views.push_back(std::move(view));
            QTimer::singleShot(0, this, [this, sessionId] {
                m_access.setLoadingProgress(50, sessionId);
                m_access.registerSession(sessionId);
            });
        });
    }

    FakeTraceView& view(uint sessionId) { return *m_views.at(sessionId - 1); }

private:
    RemoteAccess& m_access;
    uint m_lastSessionId = 0;
    std::vector<std::unique_ptr<FakeTraceView>> m_views;
};

// What an independent monitor on the bus sees of the remote control: its
// signals with their arguments and the replies this process sends, in order.
class BusMonitor {
public:
    BusMonitor()
    {
        const QString self = QDBusConnection::sessionBus().baseService();
        m_process.start(QStringLiteral("dbus-monitor"),
            { "--session", QStringLiteral("type='signal',interface='%1'").arg(QLatin1String(RemoteAccess::serviceName)),
                QStringLiteral("type='method_return',sender='%1'").arg(self) });
    }
    ~BusMonitor()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

    // Runs the event loop until the events seen so far satisfy `done`.
    template <typename Done> bool waitFor(Done done, int deadlineMs = remotetest::clientDeadlineMs)
    {
        read();
        if (done(m_events)) {
            return true;
        }
        QEventLoop loop;
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &loop, [&] {
            read();
            if (done(m_events))
                loop.quit();
        });
        QObject::connect(&m_process, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(deadlineMs, &loop, &QEventLoop::quit);
        loop.exec();
        return done(m_events);
    }

    // The monitor has joined the bus once it reports a call's status.
    bool waitUntilListening()
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            callRemote(QStringLiteral("hello"), { "monitor" });
            const auto answered
                = [](const QStringList& events) { return events.contains("status 0 0 0") && events.contains("reply"); };
            if (waitFor(answered, 1000)) {
                m_events.clear();
                return true;
            }
        }
        return false;
    }

    QStringList events() const { return m_events; }

private:
    void read()
    {
        m_pending += QString::fromUtf8(m_process.readAllStandardOutput());
        const qsizetype lastBreak = m_pending.lastIndexOf(u'\n');
        if (lastBreak < 0) {
            return;
        }
        const QStringList lines = m_pending.left(lastBreak).split(u'\n', Qt::SkipEmptyParts);
        m_pending = m_pending.mid(lastBreak + 1);
        for (const QString& line : lines) {
            if (line.startsWith(QLatin1String("signal "))) {
                m_events << line.section(QLatin1String("member="), 1).trimmed();
                m_inSignal = true;
            } else if (line.startsWith(QLatin1String("method return "))) {
                m_events << QStringLiteral("reply");
                m_inSignal = false;
            } else if (m_inSignal && line.startsWith(QLatin1String("   uint32 "))) {
                m_events.last() += u' ' + line.section(u' ', -1);
            }
        }
    }

    QProcess m_process;
    QString m_pending;
    QStringList m_events;
    bool m_inSignal = false;
};

// One remote control exported on this process's session bus (the test runs
// inside a bus of its own), answered by a fake main window.
class RemoteAccessBusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        access = RemoteAccess::instance();
        access->setDisplayNamesList(remotetest::availableDisplayNames());
        mainWindow = new FakeMainWindow(*access);
        RemoteControlBus::prepareEnvironment(RemoteControlBus::Mode::Default);
        exported = RemoteControlBus::exportObject(RemoteControlBus::Mode::Default, access);
    }
    static void TearDownTestSuite() { delete std::exchange(mainWindow, nullptr); }

    void SetUp() override { ASSERT_EQ(exported, RemoteControlBus::Outcome::Connected); }

    // Opens a trace through the bus and waits until its session is listed.
    uint openLoadedTrace()
    {
        QSignalSpy loaded(access, &RemoteAccess::traceFileLoaded);
        const ClientResult opened = callRemote("openLocalTrace", { "/data/trace.otf2" });
        EXPECT_TRUE(opened.out.startsWith("(uint32 ")) << opened.err.toStdString();
        const QList<uint> numbers = remotetest::numbersIn(opened.out);
        const uint sessionId = numbers.isEmpty() ? 0 : numbers.first();
        EXPECT_TRUE(loaded.size() > 0 || loaded.wait(remotetest::clientDeadlineMs));
        return sessionId;
    }

    static inline RemoteAccess* access = nullptr;
    static inline FakeMainWindow* mainWindow = nullptr;
    static inline RemoteControlBus::Outcome exported = RemoteControlBus::Outcome::Disabled;
};

struct Member {
    QString name;
    QString inputs;
    QString output;
    QString outputTypeName;
    bool operator==(const Member&) const = default;
};

void PrintTo(const Member& member, std::ostream* out)
{
    *out << (member.name + "(" + member.inputs + ")->" + member.output + " " + member.outputTypeName).toStdString();
}

// The methods and signals of the remote control's interface, in document order.
std::pair<std::vector<Member>, std::vector<Member>> interfaceMembers(const QString& xml)
{
    std::vector<Member> methods;
    std::vector<Member> signalList;
    QXmlStreamReader reader(xml);
    bool inInterface = false;
    Member* current = nullptr;
    bool isSignal = false;
    while (!reader.atEnd()) {
        reader.readNext();
        const auto attribute
            = [&reader](const char* name) { return reader.attributes().value(QLatin1String(name)).toString(); };
        if (reader.isStartElement() && reader.name() == u"interface") {
            inInterface = attribute("name") == QLatin1String(RemoteAccess::serviceName);
        } else if (inInterface && reader.isStartElement() && reader.name() == u"method") {
            methods.push_back({ attribute("name") });
            current = &methods.back();
            isSignal = false;
        } else if (inInterface && reader.isStartElement() && reader.name() == u"signal") {
            signalList.push_back({ attribute("name") });
            current = &signalList.back();
            isSignal = true;
        } else if (inInterface && current && reader.isStartElement() && reader.name() == u"arg") {
            // A signal's arguments are what it carries.
            (attribute("direction") == u"out" && !isSignal ? current->output : current->inputs) += attribute("type");
        } else if (inInterface && current && reader.isStartElement() && reader.name() == u"annotation"
            && attribute("name") == u"org.qtproject.QtDBus.QtTypeName.Out0") {
            current->outputTypeName = attribute("value");
        } else if (reader.isEndElement() && reader.name() == u"interface") {
            inInterface = false;
            current = nullptr;
        }
    }
    return { methods, signalList };
}

TEST_F(RemoteAccessBusTest, IntrospectionListsExactlyTheInterface)
{
    const ClientResult result = remotetest::runClient("gdbus",
        { "introspect", "--session", "--xml", "--dest", RemoteAccess::serviceName, "--object-path",
            RemoteAccess::objectPath });
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const auto [methods, signalList] = interfaceMembers(result.out);
    const std::vector<Member> expectedMethods = {
        { "statusIdToText", "u", "s" },
        { "hello", "s", "s" },
        { "quit", "", "b" },
        { "openLocalTrace", "s", "u" },
        { "openLocalTraceSubset", "ssss", "u" },
        { "openRemoteTrace", "ssu", "u" },
        { "openRemoteTraceSubset", "ssusss", "u" },
        { "listSessions", "", "au", "QList<uint>" },
        { "focusSession", "u", "b" },
        { "closeSession", "ub", "b" },
        { "closeSession", "u", "b" },
        { "listAvailableDisplayNames", "", "as" },
        { "openDisplay", "su", "u" },
        { "displayIdToText", "uu", "s" },
        { "listDisplays", "u", "au", "QList<uint>" },
        { "closeDisplay", "uu", "b" },
        { "sessionInfo", "u", "as" },
        { "listProcesses", "bu", "au", "QList<uint>" },
        { "processIdToText", "uu", "s" },
        { "setProcess", "uuu", "b" },
        { "setZoom", "sssuu", "b" },
        { "resetZoom", "uu", "b" },
        { "listCounters", "uu", "au", "QList<uint>" },
        { "counterIdToText", "uuu", "s" },
        { "setCounter", "uuuu", "b" },
    };
    const std::vector<Member> expectedSignals = {
        { "status", "uuu" },
        { "traceFileLoadingProgress", "uu" },
        { "traceFileLoaded", "u" },
        { "displayLoaded", "uu" },
    };
    EXPECT_EQ(methods, expectedMethods);
    EXPECT_EQ(signalList, expectedSignals);
    // Nothing but the adaptor's interface and the bus's standard ones.
    EXPECT_FALSE(result.out.contains("registerSession"));
    EXPECT_FALSE(result.out.contains("setDisplayNamesList"));
}

TEST_F(RemoteAccessBusTest, HelloSendsItsStatusBeforeTheReply)
{
    BusMonitor monitor;
    ASSERT_TRUE(monitor.waitUntilListening());
    const ClientResult result = callRemote("hello", { "abc" });
    EXPECT_EQ(result.out, "('Hello abc',)");
    // gdbus asks for the introspection first, then calls.
    EXPECT_TRUE(monitor.waitFor([](const QStringList& events) { return events.count("reply") == 2; }));
    EXPECT_EQ(monitor.events(), (QStringList { "reply", "status 0 0 0", "reply" }));
}

TEST_F(RemoteAccessBusTest, OpeningATraceAnnouncesItsLoading)
{
    BusMonitor monitor;
    ASSERT_TRUE(monitor.waitUntilListening());
    const uint sessionId = openLoadedTrace();
    ASSERT_GT(sessionId, 0u);
    const QString s = QString::number(sessionId);
    const auto announced = [&s](const QStringList& events) { return events.contains("status 0 0 " + s); };
    ASSERT_TRUE(monitor.waitFor(announced)) << monitor.events().join(", ").toStdString();
    const QStringList events = monitor.events();
    const qsizetype loaded = events.indexOf("traceFileLoaded " + s);
    ASSERT_GE(loaded, 3);
    EXPECT_EQ(events.mid(0, loaded + 1),
        (QStringList { "reply", "reply", "traceFileLoadingProgress 50 " + s, "traceFileLoadingProgress 100 " + s,
            "traceFileLoaded " + s }));
    // Both displays of the view are kinds clients may use.
    const QStringList displays = events.mid(loaded + 1, 2);
    EXPECT_EQ(displays.filter(QRegularExpression("^displayLoaded \\d+ " + s + "$")).size(), 2)
        << displays.join(", ").toStdString();
    EXPECT_EQ(events.mid(loaded + 3), QStringList { "status 0 0 " + s });
}

TEST_F(RemoteAccessBusTest, ListFocusAndCloseSessions)
{
    const uint first = openLoadedTrace();
    const uint second = openLoadedTrace();
    const QString a = QString::number(first);
    const QString b = QString::number(second);
    EXPECT_TRUE(callRemote("listSessions").out.contains(QStringLiteral("%1, %2]").arg(a, b)));

    EXPECT_EQ(callRemote("focusSession", { b }).out, "(true,)");
    EXPECT_EQ(mainWindow->view(second).requests, QStringList { "activate" });
    EXPECT_EQ(callRemote("focusSession", { "999" }).out, "(false,)");

    EXPECT_EQ(callRemote("listAvailableDisplayNames").out,
        "(['Master Timeline', 'Process Timeline', 'Counter Data Timeline', 'Performance Radar', 'Function "
        "Summary'],)");

    // Forgetting only: the view stays.
    EXPECT_EQ(callRemote("closeSession", { a, "false" }).out, "(true,)");
    // The one-argument form closes the view too.
    QSignalSpy closes(access, &RemoteAccess::closeTraceView);
    EXPECT_EQ(callRemote("closeSession", { b }).out, "(true,)");
    EXPECT_TRUE(closes.size() > 0 || closes.wait(remotetest::clientDeadlineMs));
    EXPECT_EQ(mainWindow->view(second).requests, (QStringList { "activate", "close" }));
    EXPECT_TRUE(mainWindow->view(first).requests.isEmpty());
    const QString listed = callRemote("listSessions").out;
    EXPECT_FALSE(listed.contains(QRegularExpression(QStringLiteral("\\b(%1|%2)\\b").arg(a, b))))
        << listed.toStdString();
    EXPECT_EQ(callRemote("closeSession", { b }).out, "(false,)");
}

TEST_F(RemoteAccessBusTest, DisplaysAndZoomThroughTheBus)
{
    const uint sessionId = openLoadedTrace();
    const QString s = QString::number(sessionId);
    const QString listed = callRemote("listDisplays", { s }).out;
    ASSERT_TRUE(listed.startsWith("([uint32 ")) << listed.toStdString();
    const QString displayId = QString::number(remotetest::numbersIn(listed).value(0));
    EXPECT_EQ(callRemote("displayIdToText", { displayId, s }).out, "('Master Timeline',)");

    EXPECT_EQ(callRemote("openDisplay", { "Call Tree", s }).out, "(uint32 0,)");
    const ClientResult opened = callRemote("openDisplay", { "Process Timeline", s });
    EXPECT_NE(opened.out, "(uint32 0,)");

    QSignalSpy zooms(access, &RemoteAccess::setMasterTimelineZoom);
    EXPECT_EQ(callRemote("setZoom", { "0.5", "1.5", "seconds", displayId, s }).out, "(true,)");
    EXPECT_EQ(callRemote("setZoom", { "inf", "1.5", "seconds", displayId, s }).out, "(false,)");
    ASSERT_EQ(zooms.size(), 1);
    EXPECT_EQ(zooms[0][0].toString(), "0.5");

    EXPECT_EQ(callRemote("closeDisplay", { displayId, s }).out, "(true,)");
    EXPECT_EQ(callRemote("closeDisplay", { displayId, s }).out, "(false,)");
}

TEST_F(RemoteAccessBusTest, CallsOutsideTheInterfaceFail)
{
    const ClientResult unknown = callRemote("registerSession", { "1" });
    EXPECT_NE(unknown.exitCode, 0);
    EXPECT_TRUE(unknown.err.contains("UnknownMethod") || unknown.err.contains("No such method"))
        << unknown.err.toStdString();
    const ClientResult wrongTypes = callRemote("focusSession", { "'text'" });
    EXPECT_NE(wrongTypes.exitCode, 0);
    EXPECT_EQ(callRemote("statusIdToText", { "6" }).out, "('Display Id is not valid for operation',)");
}

} // namespace
