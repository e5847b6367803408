#pragma once

#include <QDialog>
#include <QLabel>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <memory>

class ApplicationSettings;
class QMovie;
class QNetworkAccessManager;

// Asks the update-check service whether a release other than the running one
// is out, and shows the answer in a small dialog. The service's address is a
// setting with no default: without one the check stays off. The reply is
// untrusted: it must be a short plain-text answer whose first line is a
// version; anything else (HTML, too long, malformed, a redirect to another
// site, no answer in time) counts as a failure. A check started at program
// start shows the dialog only when another version is reported.
class VersionCheck : public QDialog {
    Q_OBJECT
public:
    enum class Outcome { None, Off, SameVersion, OtherVersion, Failure };
    Q_ENUM(Outcome)

    // The most a reply may hold.
    static constexpr qint64 maxReplyBytes = 64 * 1024;

    VersionCheck(ApplicationSettings& settings, QWidget* parent = nullptr);
    ~VersionCheck() override;

    // The program's start-up check: silent unless another version is out.
    void checkAutomatically();
    void setTimeout(std::chrono::milliseconds timeout);
    // The pause before the next address is tried.
    void setRetryDelay(std::chrono::milliseconds delay);

    Outcome outcome() const { return m_outcome; }
    QString message() const;
    // Whether a request is in flight.
    bool busy() const { return !m_ready; }

public slots:
    void check();
    void httpRequestFinished();
    void timeoutSlot();
    void okButtonClicked();

signals:
    // A check has come to its result (shown or not).
    void checkFinished(VersionCheck::Outcome outcome);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void sendRequest();
    void limitReplySize(qint64 received, qint64 total);
    void showResult(Outcome outcome, const QString& text, int icon);
    void finish(Outcome outcome);
    void resetRequest();

    ApplicationSettings& m_settings;
    QStringList m_baseAddresses;
    int m_nextAddress = 0;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QPointer<QNetworkReply> m_reply;
    QTimer m_timeout;
    // Waits before the next address is tried.
    QTimer m_retry;
    QPointer<QLabel> m_messageLabel;
    QPointer<QLabel> m_iconLabel;
    QPointer<QPushButton> m_okButton;
    std::unique_ptr<QMovie> m_busyMovie;
    bool m_ready = true;
    bool m_automatic = false;
    int m_largestWidth = -1;
    int m_largestHeight = -1;
    Outcome m_outcome = Outcome::None;
};
