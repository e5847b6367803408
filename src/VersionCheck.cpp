#include "VersionCheck.h"

#include "AboutDialog.h"
#include "ProgramResources.h"
#include "settings/ApplicationSettings.h"
#include "utils/ProcessEnvironment.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QStyle>
#include <QVBoxLayout>

namespace {

constexpr int iconSize = 60;
constexpr int retryDelayMs = 100;
constexpr int maxRedirects = 3;
// Longer notes under the answer are cut.
constexpr qsizetype maxNoteLength = 500;

QString runningVersion()
{
    const auto text = utils::programVersion();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The release-notes page lies on the same site as the update check.
QString releaseNotesAddress(const QString& checkAddress)
{
    QUrl page(checkAddress);
    page.setPath(QStringLiteral("/news/releases"));
    page.setQuery(QString());
    page.setFragment(QString());
    page.setUserInfo(QString());
    return page.toString();
}

} // namespace

VersionCheck::VersionCheck(ApplicationSettings& settings, QWidget* parent)
    : QDialog(parent)
    , m_settings(settings)
    , m_network(std::make_unique<QNetworkAccessManager>())
{
    registerProgramResources();
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(5000);
    connect(&m_timeout, &QTimer::timeout, this, &VersionCheck::timeoutSlot);
    m_retry.setSingleShot(true);
    m_retry.setInterval(retryDelayMs);
    connect(&m_retry, &QTimer::timeout, this, &VersionCheck::check);

    m_iconLabel = new QLabel(this);
    m_iconLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel = new QLabel(this);
    m_messageLabel->setObjectName(QStringLiteral("message"));
    m_messageLabel->setTextFormat(Qt::RichText);
    m_messageLabel->setOpenExternalLinks(true);
    m_messageLabel->setTextInteractionFlags(Qt::TextBrowserInteraction);
    m_okButton = new QPushButton(tr("OK"), this);
    connect(m_okButton, &QPushButton::clicked, this, &VersionCheck::okButtonClicked);
    m_busyMovie = std::make_unique<QMovie>(QStringLiteral(":/icons/misc-gui/working.gif"));

    auto* layout = new QVBoxLayout(this);
    auto* answer = new QHBoxLayout;
    answer->addWidget(m_iconLabel);
    answer->addWidget(m_messageLabel, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_okButton);
    layout->addLayout(answer);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setWindowTitle(tr("Check for Updates"));
}

VersionCheck::~VersionCheck()
{
    m_busyMovie->stop();
    // The manager takes its replies with it; none may call back into a
    // dialog that is going.
    if (m_reply)
        disconnect(m_reply, nullptr, this, nullptr);
}

void VersionCheck::checkAutomatically()
{
    m_automatic = true;
    check();
}

void VersionCheck::setTimeout(std::chrono::milliseconds timeout)
{
    m_timeout.setInterval(timeout);
}

void VersionCheck::setRetryDelay(std::chrono::milliseconds delay)
{
    m_retry.setInterval(delay);
}

QString VersionCheck::message() const
{
    return m_messageLabel ? m_messageLabel->text() : QString();
}

void VersionCheck::check()
{
    if (m_ready) {
        m_baseAddresses = m_settings.updateCheckAddress.value().split(
            QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (m_baseAddresses.isEmpty()) {
            // Off: no address was ever set, so nothing is sent anywhere.
            if (m_automatic) {
                m_automatic = false;
                finish(Outcome::Off);
                return;
            }
            showResult(Outcome::Off, tr("Checking for updates is off: no update-check address is set in the settings."),
                QStyle::SP_MessageBoxInformation);
            if (!isVisible())
                open();
            finish(Outcome::Off);
            return;
        }
    }
    m_iconLabel->setMovie(m_busyMovie.get());
    m_messageLabel->setText(tr("Checking if a newer version of Orvane is available."));
    if (m_ready) {
        sendRequest();
        if (m_automatic)
            return;
    } else {
        // A user's check takes over the request that is already running.
        m_automatic = false;
    }
    if (!isVisible()) {
        m_busyMovie->start();
        open();
    }
}

void VersionCheck::sendRequest()
{
    m_retry.stop();
    m_ready = false;
    m_outcome = Outcome::None;
    if (m_nextAddress >= m_baseAddresses.size())
        m_nextAddress = 0;
    // The installation's identifier is not sent: the service needs only the
    // version to answer.
    const QString query = QStringLiteral("?currentVersion=%1").arg(runningVersion()) + QStringLiteral("&System=Linux")
        + QStringLiteral("&Version=") + AboutDialog::editionName();
    QNetworkRequest request(QUrl(m_baseAddresses.at(m_nextAddress++) + query, QUrl::TolerantMode));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setMaximumRedirectsAllowed(maxRedirects);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::finished, this, &VersionCheck::httpRequestFinished);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &VersionCheck::limitReplySize);
    m_timeout.start();
}

void VersionCheck::limitReplySize(qint64 received, qint64 total)
{
    if ((received > maxReplyBytes || total > maxReplyBytes) && m_reply)
        m_reply->abort();
}

void VersionCheck::httpRequestFinished()
{
    m_timeout.stop();
    if (!m_reply)
        return;
    QPointer<QNetworkReply> reply = m_reply;
    reply->deleteLater();
    m_reply = nullptr;

    static const QRegularExpression versionLine(QStringLiteral("^[0-9]{1,3}([.][0-9]{1,3}){1,3}$"));
    QStringList lines;
    const bool html = reply->header(QNetworkRequest::ContentTypeHeader).toString().contains(QStringLiteral("html"));
    if (reply->error() == QNetworkReply::NoError && !html && reply->bytesAvailable() <= maxReplyBytes)
        lines = QString::fromUtf8(reply->read(maxReplyBytes)).split(u'\n');
    const QString latest = lines.isEmpty() ? QString() : lines.first().trimmed();
    if (lines.size() >= 2 && versionLine.match(latest).hasMatch()) {
        m_busyMovie->stop();
        if (latest != runningVersion()) {
            const QString notesAddress = releaseNotesAddress(m_baseAddresses.value(0)).toHtmlEscaped();
            const QString note = lines.at(1).trimmed().left(maxNoteLength);
            showResult(Outcome::OtherVersion,
                tr("This version of Orvane is outdated.<br>The latest release is %1.<br><br>Please visit "
                   "%2 for further details.%3")
                    .arg(latest, QStringLiteral("<a href='%1'>%1</a>").arg(notesAddress),
                        note.isEmpty() ? QString() : QStringLiteral("<br><br>") + note.toHtmlEscaped()),
                QStyle::SP_MessageBoxWarning);
            if (m_automatic) {
                m_automatic = false;
                open();
            }
        } else if (m_automatic) {
            m_automatic = false;
            m_outcome = Outcome::SameVersion;
        } else {
            showResult(Outcome::SameVersion, tr("You have already installed the latest version."),
                QStyle::SP_MessageBoxInformation);
        }
        resetRequest();
        finish(m_outcome);
        return;
    }
    if (m_nextAddress != m_baseAddresses.size()) {
        m_ready = true;
        m_retry.start();
        return;
    }
    if (m_automatic) {
        m_automatic = false;
        m_outcome = Outcome::Failure;
    } else {
        m_busyMovie->stop();
        showResult(Outcome::Failure, tr("Could not check for a newer version."), QStyle::SP_MessageBoxCritical);
    }
    resetRequest();
    finish(Outcome::Failure);
}

void VersionCheck::timeoutSlot()
{
    if (m_reply)
        m_reply->abort();
}

void VersionCheck::okButtonClicked()
{
    // A closed dialog must not come back with the next address's answer.
    if (m_retry.isActive()) {
        m_retry.stop();
        m_automatic = false;
        resetRequest();
    }
    if (!m_ready) {
        if (m_reply) {
            // Closing drops the request: no answer and no retry follow.
            QNetworkReply* reply = m_reply;
            m_reply = nullptr;
            disconnect(reply, nullptr, this, nullptr);
            reply->abort();
            reply->deleteLater();
        }
        m_timeout.stop();
        m_automatic = false;
        resetRequest();
    }
    m_busyMovie->stop();
    accept();
}

void VersionCheck::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    m_largestWidth = std::max(m_largestWidth, event->size().width());
    m_largestHeight = std::max(m_largestHeight, event->size().height());
    setMinimumSize(m_largestWidth, m_largestHeight);
}

void VersionCheck::showResult(Outcome outcome, const QString& text, int icon)
{
    m_outcome = outcome;
    m_iconLabel->setMovie(nullptr);
    m_iconLabel->setPixmap(
        style()->standardIcon(QStyle::StandardPixmap(icon), nullptr, this).pixmap(QSize(iconSize, iconSize)));
    m_messageLabel->setText(text);
}

void VersionCheck::finish(Outcome outcome)
{
    m_outcome = outcome;
    emit checkFinished(outcome);
}

void VersionCheck::resetRequest()
{
    m_ready = true;
    m_nextAddress = 0;
}
