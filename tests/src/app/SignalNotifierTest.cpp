// Unix signals as Qt signals: a raised signal arrives on the event loop with
// its number, a signal is watched once at a time, and its previous handler
// comes back afterwards.
#include "SignalNotifier.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <stdexcept>

namespace {

TEST(SignalNotifierTest, RaisedSignalsArriveOnTheEventLoopWithTheirNumbers)
{
    SignalNotifier notifier({ SIGUSR1, SIGUSR2 });
    QSignalSpy received(&notifier, &SignalNotifier::received);
    ASSERT_EQ(::raise(SIGUSR2), 0);
    ASSERT_EQ(::raise(SIGUSR1), 0);
    // Written by the handler at once, read only when the event loop runs.
    EXPECT_EQ(received.count(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.count() == 2; }, 20000));
    EXPECT_EQ(received.at(0).at(0).toInt(), SIGUSR2);
    EXPECT_EQ(received.at(1).at(0).toInt(), SIGUSR1);
}

TEST(SignalNotifierTest, WatchesASignalOnceAtATimeAndGivesItsHandlerBack)
{
    struct sigaction ignore { };
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction before { };
    ASSERT_EQ(::sigaction(SIGUSR2, &ignore, &before), 0);
    {
        SignalNotifier notifier({ SIGUSR2 });
        EXPECT_THROW(SignalNotifier({ SIGUSR1, SIGUSR2 }), std::logic_error);
        // The refused one took nothing: SIGUSR1 is free still.
        EXPECT_NO_THROW(SignalNotifier({ SIGUSR1 }));
    }
    EXPECT_THROW(SignalNotifier({ 0 }), std::invalid_argument);
    EXPECT_THROW(SignalNotifier({ NSIG }), std::invalid_argument);
    struct sigaction after { };
    ASSERT_EQ(::sigaction(SIGUSR2, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
    // Free again once its notifier is gone.
    EXPECT_NO_THROW(SignalNotifier({ SIGUSR2 }));
    ::sigaction(SIGUSR2, &before, nullptr);
}

} // namespace
