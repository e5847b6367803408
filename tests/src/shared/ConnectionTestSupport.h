#pragma once

// What the connection tests share: a Qt core application, spinning its event
// loop until a condition holds, and a receiver that keeps what it gets.

#include "query/ReceiverInterface.h"
#include "query/TransactionManager.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <functional>
#include <vector>

namespace connectiontest {

// The test program's application object; a GUI test's main has made one
// already.
inline QCoreApplication& coreApplication()
{
    if (QCoreApplication* existing = QCoreApplication::instance())
        return *existing;
    static int argc = 1;
    static char name[] = "connection-test";
    static char* argv[] = { name, nullptr };
    static QCoreApplication application(argc, argv);
    return application;
}

// Runs the event loop until done() holds or limit has passed.
inline bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    coreApplication();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(1);
    }
    return true;
}

// Keeps every data object it receives.
template <typename Data> struct DataOf {
};
template <typename Data, std::uint32_t Command> struct DataOf<ReceiverInterface<Data, Command>> {
    using type = Data;
};

template <typename Query> class Keeper : public Query::Receiver {
public:
    using Data = typename DataOf<typename Query::Receiver>::type;

    explicit Keeper(TransactionManager* manager = nullptr) { this->setTransactionManager(manager); }
    void receive(Data&& data) override { received.push_back(std::move(data)); }
    std::vector<Data> received;
};

} // namespace connectiontest
