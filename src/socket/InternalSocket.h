#pragma once

#include "socket/BaseSocket.h"

#include <QString>

#include <atomic>
#include <functional>
#include <future>
#include <memory>

class ServiceApiC;

// The transport to the internal server in this process: lists are handed to
// the in-process service front end as objects, and a receive task on its own
// thread takes the replies.
class InternalSocket : public BaseSocket {
    Q_OBJECT

public:
    // Shows a failure to the user (title, text). The program installs one
    // that opens a message box; the default logs. Tests install their own.
    using FailureReporter = std::function<void(const QString& title, const QString& text)>;

    InternalSocket();
    ~InternalSocket() override;

    InternalSocket& operator<<(const UniParListC& list) override;
    QString locationText(const QString& path) const override { return path; }
    // Tries for about a second to reach the service, keeping the event loop
    // running meanwhile; emits connected() on success.
    void connectToHost() override;

    // Stops receiving and sends the server the command to shut down.
    void shutdownServer();

    // Whether a failure ends the application's event loop (code 1), as the
    // program wants; tests leave the loop running.
    void setFailureReporter(FailureReporter reporter, bool exitOnFailure);

signals:
    void receiveError();

private:
    void receiveMain();
    void handleReceiveError();
    void reportFailure(const QString& title, const QString& text);
    void stopReceiving();

    std::unique_ptr<ServiceApiC> m_serviceApi;
    std::atomic<bool> m_stopReceiving { false };
    std::atomic<bool> m_errorReported { false };
    std::future<void> m_receiveTask;
    FailureReporter m_reporter;
    bool m_exitOnFailure = true;
};
