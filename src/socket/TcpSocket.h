#pragma once

#include "socket/BaseSocket.h"

#include "serialization/FrameReader.h"

#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

// The transport to a stand-alone analysis server over one TCP connection.
//
// The QTcpSocket lives on the thread that owns this object (the GUI thread)
// and Qt's socket notifier drives it: nothing here ever blocks. Incoming
// bytes go through a FrameReader, which checks every announced length and
// grows a frame only as its bytes arrive; a frame that stays incomplete for
// frameTimeout() ends the connection with an error.
//
// With a user name set, the challenge-response login runs right after the
// TCP connection is up and connected() is emitted only once the server has
// accepted. Every way a login can end emits a signal: authenticationFailed
// for a wrong password (the prompt is then asked again), and
// authenticationCanceled or error for a cancelled, failed or timed-out login,
// so that no caller waits forever.
class TcpSocket : public BaseSocket {
    Q_OBJECT

public:
    // Asks for the password of user; again is true after a refusal. Nothing
    // cancels the login. The program installs one that opens a dialog.
    using PasswordPrompt = std::function<std::optional<QString>(const QString& user, bool again)>;

    static constexpr std::chrono::milliseconds defaultLoginTimeout { 30'000 };
    static constexpr std::chrono::milliseconds defaultFrameTimeout { 30'000 };

    TcpSocket(const QString& host, int port);
    ~TcpSocket() override;

    TcpSocket& operator<<(const UniParListC& list) override;
    QString locationText(const QString& path) const override;
    void connectToHost() override;

    // Log in as user. The password given is tried first; without one (or
    // after a refusal) the prompt is asked before connecting.
    void setCredentials(const QString& user, const std::optional<QString>& password = std::nullopt);
    void setPasswordPrompt(PasswordPrompt prompt) { m_prompt = std::move(prompt); }
    void setLoginTimeout(std::chrono::milliseconds timeout) { m_loginTimeout = timeout; }
    void setFrameTimeout(std::chrono::milliseconds timeout) { m_frameTimeout = timeout; }
    std::chrono::milliseconds frameTimeout() const { return m_frameTimeout; }

    // The user gave up waiting for the login (the dialog's cancel button).
    void cancelLogin();

    bool isLoggedIn() const { return m_phase == Phase::Ready; }

signals:
    void authenticationFailed();
    void authenticationCanceled();

private:
    enum class Phase {
        Idle, // not connected
        Connecting, // TCP connection under way
        AwaitingChallenge, // login request sent
        AwaitingVerdict, // proof sent
        Ready, // logged in (or no login needed)
    };

    void onConnected();
    void onDisconnected();
    void onErrorOccurred(QAbstractSocket::SocketError socketError);
    void readyReadSlot();
    void handleFrame(std::vector<char>&& body);
    void handleLoginMessage(const UniParListC& list);
    void onLoginTimeout();
    void onFrameTimeout();

    // Ends a login attempt: the socket is closed and the caller hears why.
    void failLogin(QAbstractSocket::SocketError socketError, const QString& message);
    // Ends the connection because the byte stream can no longer be trusted.
    void dropConnection(QAbstractSocket::SocketError socketError, const QString& message);
    void resetReader(std::size_t maxLength);
    bool sendFrame(const UniParListC& list);
    void answerUnsent(const UniParListC& request, const QString& reason);
    // A reply body that does not decode: answered in place when its query
    // reference can still be read, else the connection is dropped.
    void answerUnreadable(const std::vector<char>& body, const QString& reason);
    bool loginInProgress() const;

    QTcpSocket m_socket;
    QString m_host;
    int m_port;

    QString m_user;
    std::optional<std::string> m_password;
    PasswordPrompt m_prompt;
    bool m_passwordRefused = false;
    Phase m_phase = Phase::Idle;
    // The error types of a request that could not be encoded ("Invalid
    // operand.") and of a reply that could not be read ("Exception thrown in
    // server").
    static constexpr std::uint32_t invalidRequestError = 7;
    static constexpr std::uint32_t unreadableReplyError = 18;

    FrameReader m_reader;
    QTimer m_loginTimer;
    QTimer m_frameTimer;
    std::chrono::milliseconds m_loginTimeout = defaultLoginTimeout;
    std::chrono::milliseconds m_frameTimeout = defaultFrameTimeout;
};
