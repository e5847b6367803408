#pragma once

#include "serialization/UniParListC.h"

#include <QAbstractSocket>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <functional>

// The client's transport to one analysis server: request lists go in with
// operator<<, every complete reply list comes out through replyIncoming.
class BaseSocket : public QObject {
    Q_OBJECT

public:
    ~BaseSocket() override;

    // An in-process transport for an empty host, else a TCP transport.
    // Returns null for a port outside 1..65535.
    static BaseSocket* createSocket(const QString& host, unsigned int port);

    // Sends one list; failures are reported through the signals.
    virtual BaseSocket& operator<<(const UniParListC& list) = 0;
    // The text naming path on this server.
    virtual QString locationText(const QString& path) const = 0;
    virtual void connectToHost() = 0;

    // Gives the socket a fresh id, so replies cached under the old one no
    // longer match its requests.
    void assignNewId();
    int socketId() const { return m_socketId; }

    // Kept by the transactional connection: references sent on this socket
    // whose reply has not come yet.
    QList<int>& openQueryRefs() { return m_openQueryRefs; }

signals:
    void connected();
    void disconnected();
    void error(QAbstractSocket::SocketError socketError, QString message);
    void hostFound();
    void replyIncoming(QSharedPointer<UniParListC> reply);

protected:
    BaseSocket();

    void setStopCallback(std::function<void()> callback) { m_stopCallback = std::move(callback); }
    void runStopCallback()
    {
        if (m_stopCallback)
            m_stopCallback();
    }

private:
    std::function<void()> m_stopCallback;
    int m_socketId;
    QList<int> m_openQueryRefs;
};
