// Remote control of a trace view over a real session bus, with gdbus as an
// independent client; the test runs inside a bus of its own.

#include "../remote/BusClient.h"
#include "TraceViewFixture.h"

#include "remote/RemoteAccess.h"
#include "remote/RemoteControlBus.h"
#include "support/TestData.h"

#include <QCoreApplication>

namespace {

using remotetest::callRemote;
using remotetest::ClientResult;
using viewtest::TraceViewFixture;

class TraceViewRemoteBusTest : public TraceViewFixture {
protected:
    static void SetUpTestSuite()
    {
        RemoteControlBus::prepareEnvironment(RemoteControlBus::Mode::Default);
        exported = RemoteControlBus::exportObject(RemoteControlBus::Mode::Default, RemoteAccess::instance());
    }

    static inline RemoteControlBus::Outcome exported = RemoteControlBus::Outcome::Disabled;
};

TEST_F(TraceViewRemoteBusTest, ClientReadsPropertiesAndClosesTheView)
{
    ASSERT_EQ(exported, RemoteControlBus::Outcome::Connected);
    const std::filesystem::path path = testsupport::realOtf2Archive("ping-pong-otf2");
    if (path.empty())
        return;
    QPointer<TraceView> view = openLoadedView(path);
    ASSERT_TRUE(view);
    RemoteAccess::instance()->registerSession(view->sessionId());
    const QString session = QString::number(view->sessionId());

    const ClientResult info = callRemote("sessionInfo", { session });
    ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
    EXPECT_TRUE(info.out.contains(QStringLiteral("'Session Type: Trace View'"))) << info.out.toStdString();
    EXPECT_TRUE(info.out.contains(QString::fromStdString(path.string()))) << info.out.toStdString();

    const ClientResult unknown = callRemote("sessionInfo", { QString::number(view->sessionId() + 100) });
    ASSERT_EQ(unknown.exitCode, 0) << unknown.err.toStdString();
    EXPECT_EQ(unknown.out, QStringLiteral("(@as [],)"));
    EXPECT_TRUE(view);

    const ClientResult closed = callRemote("closeSession", { session });
    ASSERT_EQ(closed.exitCode, 0) << closed.err.toStdString();
    EXPECT_EQ(closed.out, QStringLiteral("(true,)"));
    // The close follows the reply after a short delay.
    EXPECT_TRUE(spin([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return view.isNull() || !view->isVisible();
    }));
    EXPECT_TRUE(messageBoxes().empty());
}

} // namespace
