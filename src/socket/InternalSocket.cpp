#include "socket/InternalSocket.h"

#include "boss/service/ServiceApiThreadsC.h"

#include "serialization/Command.h"
#include "serialization/Envelope.h"

#include <QCoreApplication>
#include <QDebug>

#include <chrono>

InternalSocket::InternalSocket()
    : m_serviceApi(std::make_unique<ServiceApiThreadsC>())
{
    connect(this, &InternalSocket::receiveError, this, &InternalSocket::handleReceiveError, Qt::QueuedConnection);
    setStopCallback([this] { m_stopReceiving = true; });
}

InternalSocket::~InternalSocket()
{
    stopReceiving();
}

void InternalSocket::setFailureReporter(FailureReporter reporter, bool exitOnFailure)
{
    m_reporter = std::move(reporter);
    m_exitOnFailure = exitOnFailure;
}

void InternalSocket::connectToHost()
{
    using Clock = std::chrono::steady_clock;
    ServiceApiC::Result result = m_serviceApi->connect(50.0);
    const auto start = Clock::now();
    while (result != ServiceApiC::Success) {
        if (Clock::now() - start > std::chrono::nanoseconds(999'999'999)) {
            // Not a communication failure of a running session: the event
            // loop keeps going and no signal follows.
            if (m_reporter)
                m_reporter(tr("Internal Error"), tr("Error connecting to service API!"));
            else
                qCritical().noquote() << tr("Internal Error") << tr("Error connecting to service API!");
            return;
        }
        QCoreApplication::processEvents();
        result = m_serviceApi->connect(50.0);
    }
    m_receiveTask = std::async(std::launch::async, [this] { receiveMain(); });
    emit connected();
}

InternalSocket& InternalSocket::operator<<(const UniParListC& list)
{
    if (m_serviceApi->send(list) == ServiceApiC::Failure && !m_errorReported.exchange(true)) {
        qDebug() << "Error while writing to internal service API";
        reportFailure(tr("Communication Error"), tr("Send error occurred in internal communication infrastructure!"));
    }
    return *this;
}

void InternalSocket::receiveMain()
{
    while (!m_stopReceiving) {
        QSharedPointer<UniParListC> reply = QSharedPointer<UniParListC>::create();
        ServiceApiC::Result result = ServiceApiC::Pending;
        while (result == ServiceApiC::Pending) {
            if (m_stopReceiving)
                return;
            result = m_serviceApi->receive(*reply);
        }
        if (result == ServiceApiC::Failure) {
            qDebug() << "Error while reading from internal service API";
            emit receiveError();
            return;
        }
        emit replyIncoming(reply);
    }
}

void InternalSocket::handleReceiveError()
{
    if (m_errorReported.exchange(true))
        return;
    reportFailure(tr("Communication Error"), tr("Receive error occurred in internal communication infrastructure!"));
}

void InternalSocket::reportFailure(const QString& title, const QString& text)
{
    // The connection learns of it too, so its waiting queries are answered.
    emit error(QAbstractSocket::RemoteHostClosedError, text);
    if (m_reporter)
        m_reporter(title, text);
    else
        qCritical().noquote() << title << text;
    if (m_exitOnFailure)
        QCoreApplication::exit(1);
}

void InternalSocket::stopReceiving()
{
    runStopCallback();
    if (m_receiveTask.valid())
        m_receiveTask.wait();
}

void InternalSocket::shutdownServer()
{
    stopReceiving();
    UniParListC list(UniParListC::plainVersion);
    list.insert(Ctp::RequestKey::Command, static_cast<std::uint32_t>(Ctp::SHUTDOWN));
    list.insert(Ctp::RequestKey::QueryReference, std::int32_t { -1 });
    *this << list;
}
