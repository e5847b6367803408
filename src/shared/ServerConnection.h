#pragma once

#include "shared/ServerConfiguration.h"

#include "socket/BaseSocket.h"

#include "serialization/UniParListC.h"

#include <QAbstractSocket>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Thrown by the ServerConnection constructor when no transport can be built.
enum class ConnectionStatus {
    InvalidPort = 1,
    NoSocket = 2,
};

// The client's connection to one analysis server: builds the transport from
// a ServerConfiguration (the in-process socket for an empty server, else
// TCP), has the TCP socket log in when the configuration asks for user and
// password, and forwards every reply list once the server is ready.
//
// Every way a connection attempt ends is signalled: ready; socketError for
// failures, a cancelled login and a login time-out (authenticationCanceled
// comes first for a cancel); authenticationFailed for each refused password,
// after which the prompt asks again. connectToHost() may be called again
// after any of them. GUI thread only.
class ServerConnection : public QObject {
    Q_OBJECT

public:
    struct Credentials {
        QString user;
        QString password;
    };
    // Asks for user and password, pre-filled with the ones last accepted;
    // again is true after a refusal. Nothing cancels. The program installs a
    // modal dialog; tests answer directly.
    using CredentialsPrompt = std::function<std::optional<Credentials>(const Credentials& prefill, bool again)>;

    // Throws ConnectionStatus. recentServers (newest first) fills a missing
    // description and remembered credentials.
    ServerConnection(ServerConfiguration configuration, const QList<ServerConfiguration>& recentServers);
    ~ServerConnection() override;

    // Starts connecting (again). Asks the prompt first when a login needs
    // credentials the configuration lacks.
    void connectToHost();

    bool isInternal() const { return m_configuration.server.isEmpty(); }
    // The path as shown to the user.
    QString locationText(const QString& path) const;

    const std::shared_ptr<BaseSocket>& socket() const { return m_socket; }
    // After a login, with the credentials the server accepted.
    ServerConfiguration configuration() const { return m_configuration; }
    bool isReady() const { return m_ready; }

    void setCredentialsPrompt(CredentialsPrompt prompt) { m_prompt = std::move(prompt); }
    // How long the login may take (30 s unless set); a time-out ends it with
    // socketError(SocketTimeoutError).
    void setLoginTimeout(std::chrono::milliseconds timeout);

signals:
    void ready();
    void replyIncoming(QSharedPointer<UniParListC> reply);
    void closed();
    void socketError(QAbstractSocket::SocketError errorCode, QString message);
    void authenticationFailed();
    void authenticationCanceled();

public slots:
    // Lets go of the transport; emits closed when there was one, so that
    // whoever waits for replies hears of it.
    void close();

private:
    void setUpSocket(const QList<ServerConfiguration>& recentServers);
    void connectSocketSignals();
    bool needsLogin() const;
    std::optional<QString> askPassword(const QString& user, bool again);

    ServerConfiguration m_configuration;
    std::shared_ptr<BaseSocket> m_socket;
    bool m_ready = false;
    QString m_user;
    QString m_password;
    CredentialsPrompt m_prompt;
};
