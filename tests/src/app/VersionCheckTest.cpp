#include "VersionCheck.h"
#include "settings/ApplicationSettings.h"

#include "support/SettingsSandbox.h"

#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTest>

#include <httplib.h>

#include <gtest/gtest.h>

#include <condition_variable>

namespace {

using Outcome = VersionCheck::Outcome;

// An update-check service on loopback, written by the test. "/gate/" answers
// only once the test opens the gate, "/silent/" never (until the service
// ends).
class LocalUpdateService {
public:
    LocalUpdateService()
    {
        const auto answer = [](const char* body, const char* type = "text/plain") {
            return [body, type](
                       const httplib::Request&, httplib::Response& response) { response.set_content(body, type); };
        };
        m_server.Get("/newer/", answer("10.9.0\nSee the notes.\n"));
        m_server.Get("/same/", [this](const httplib::Request& request, httplib::Response& response) {
            {
                std::lock_guard lock(m_mutex);
                ++m_sameRequests;
                m_lastParameters = request.params;
            }
            response.set_content("10.8.1\n", "text/plain");
        });
        m_server.Get("/older/", answer("10.7.0\n"));
        m_server.Get("/crlf/", answer("10.8.1\r\n"));
        m_server.Get("/one-line/", answer("10.9.0"));
        m_server.Get("/malformed/", answer("ten point nine\nx\n"));
        m_server.Get("/marked-up-version/", answer("10.9.0<img src=x>\n"));
        m_server.Get("/marked-up-note/", answer("10.9.0\n<a href='http://evil.example'>click</a>\n"));
        m_server.Get("/html/", answer("<!DOCTYPE html>\n<html><body>10.9.0</body></html>\n", "text/html"));
        m_server.Get("/html-type/", answer("10.9.0\n\n", "text/html; charset=utf-8"));
        m_server.Get("/oversize/", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("10.9.0\n" + std::string(VersionCheck::maxReplyBytes * 2, 'x'), "text/plain");
        });
        m_server.Get(
            "/moved/", [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/same/"); });
        m_server.Get("/moved-away/", [this](const httplib::Request&, httplib::Response& response) {
            std::lock_guard lock(m_mutex);
            response.set_redirect(m_elsewhere);
        });
        m_server.Get("/gate/", [this](const httplib::Request&, httplib::Response& response) {
            std::unique_lock lock(m_mutex);
            m_gateChanged.wait(lock, [this] { return m_gateOpen || m_stopping; });
            response.set_content("10.9.0\n", "text/plain");
        });
        m_server.Get("/silent/", [this](const httplib::Request&, httplib::Response& response) {
            std::unique_lock lock(m_mutex);
            m_gateChanged.wait(lock, [this] { return m_stopping; });
            response.set_content("10.8.1\n", "text/plain");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~LocalUpdateService() { stop(); }

    QString address(const char* path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QLatin1String(path));
    }
    // Where "/moved-away/" sends the client.
    void redirectAwayTo(const QString& address)
    {
        std::lock_guard lock(m_mutex);
        m_elsewhere = address.toStdString();
    }
    void openGate()
    {
        std::lock_guard lock(m_mutex);
        m_gateOpen = true;
        m_gateChanged.notify_all();
    }
    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            m_gateChanged.notify_all();
        }
        m_server.stop();
        if (m_thread.joinable())
            m_thread.join();
    }
    int sameRequests() const
    {
        std::lock_guard lock(m_mutex);
        return m_sameRequests;
    }
    httplib::Params lastParameters() const
    {
        std::lock_guard lock(m_mutex);
        return m_lastParameters;
    }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_gateChanged;
    bool m_gateOpen = false;
    bool m_stopping = false;
    int m_sameRequests = 0;
    httplib::Params m_lastParameters;
    std::string m_elsewhere;
};

constexpr int deadlineMs = 20000;

class VersionCheckFixture : public ::testing::Test {
protected:
    VersionCheckFixture() { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }

    // Points the check at address and starts it; the spy sees its end.
    std::unique_ptr<QSignalSpy> start(VersionCheck& check, const QString& address, bool automatic = false)
    {
        m_settings.updateCheckAddress = address;
        auto finished = std::make_unique<QSignalSpy>(&check, &VersionCheck::checkFinished);
        automatic ? check.checkAutomatically() : check.check();
        return finished;
    }
    // Runs a check against address and waits for its end.
    Outcome run(VersionCheck& check, const QString& address, bool automatic = false)
    {
        const auto finished = start(check, address, automatic);
        if (finished->isEmpty() && !finished->wait(deadlineMs))
            return Outcome::None;
        return finished->first().first().value<Outcome>();
    }

    testsupport::SettingsSandbox m_sandbox;
    ApplicationSettings m_settings;
    LocalUpdateService m_service;
};

struct ReplyCase {
    const char* path;
    Outcome outcome;
    const char* shown;
};

TEST_F(VersionCheckFixture, UserCheckShowsWhatTheServiceAnswers)
{
    const ReplyCase cases[] = {
        { "/newer/", Outcome::OtherVersion, "The latest release is 10.9.0.<br><br>Please visit" },
        { "/same/", Outcome::SameVersion, "You have already installed the latest version." },
        // Any other version counts, older too.
        { "/older/", Outcome::OtherVersion, "The latest release is 10.7.0." },
        { "/crlf/", Outcome::SameVersion, "You have already installed the latest version." },
        { "/one-line/", Outcome::Failure, "Could not check for a newer version." },
        { "/malformed/", Outcome::Failure, "Could not check for a newer version." },
        { "/marked-up-version/", Outcome::Failure, "Could not check for a newer version." },
        { "/html/", Outcome::Failure, "Could not check for a newer version." },
        { "/html-type/", Outcome::Failure, "Could not check for a newer version." },
        { "/oversize/", Outcome::Failure, "Could not check for a newer version." },
        { "/moved/", Outcome::SameVersion, "You have already installed the latest version." },
        { "/no-such-page/", Outcome::Failure, "Could not check for a newer version." },
    };
    for (const auto& [path, outcome, shown] : cases) {
        VersionCheck check(m_settings);
        EXPECT_EQ(run(check, m_service.address(path)), outcome) << path;
        EXPECT_TRUE(check.isVisible()) << path;
        EXPECT_FALSE(check.busy()) << path;
        EXPECT_TRUE(check.message().contains(QLatin1String(shown))) << path << ": " << check.message().toStdString();
    }
}

TEST_F(VersionCheckFixture, RedirectsStayOnTheSiteThatWasAsked)
{
    LocalUpdateService elsewhere;
    m_service.redirectAwayTo(elsewhere.address("/same/"));
    VersionCheck check(m_settings);
    EXPECT_EQ(run(check, m_service.address("/moved-away/")), Outcome::Failure);
    EXPECT_EQ(elsewhere.sameRequests(), 0);
}

TEST_F(VersionCheckFixture, NewerReleaseNamesItsNoteAndTheReleasePageOfTheSameSite)
{
    VersionCheck check(m_settings);
    ASSERT_EQ(run(check, m_service.address("/newer/")), Outcome::OtherVersion);
    const QString page = m_service.address("/news/releases");
    EXPECT_TRUE(check.message().contains(QStringLiteral("<a href='%1'>%1</a>").arg(page)));
    EXPECT_TRUE(check.message().endsWith(QStringLiteral(" for further details.<br><br>See the notes.")));
}

TEST_F(VersionCheckFixture, ReplyTextIsShownAsPlainText)
{
    VersionCheck check(m_settings);
    ASSERT_EQ(run(check, m_service.address("/marked-up-note/")), Outcome::OtherVersion);
    EXPECT_FALSE(check.message().contains(QStringLiteral("evil.example'>")));
    EXPECT_TRUE(check.message().contains(QStringLiteral("&lt;a href=")));
}

TEST_F(VersionCheckFixture, SendsTheVersionAndEditionButNoIdentifier)
{
    VersionCheck check(m_settings);
    ASSERT_EQ(run(check, m_service.address("/same/")), Outcome::SameVersion);
    const httplib::Params parameters = m_service.lastParameters();
    const auto value = [&](const char* key) {
        const auto found = parameters.find(key);
        return found == parameters.end() ? std::string("(none)") : found->second;
    };
    EXPECT_EQ(value("currentVersion"), "10.8.1");
    EXPECT_EQ(value("System"), "Linux");
    EXPECT_NE(value("Version"), "(none)");
    EXPECT_EQ(parameters.count("ID"), 0u);
}

TEST_F(VersionCheckFixture, NoAnswerInTimeAndAServiceThatIsGoneAreFailures)
{
    {
        VersionCheck check(m_settings);
        check.setTimeout(std::chrono::milliseconds(300));
        EXPECT_EQ(run(check, m_service.address("/silent/")), Outcome::Failure);
        EXPECT_TRUE(check.message().contains(QStringLiteral("Could not check for a newer version.")));
    }
    const QString gone = m_service.address("/same/");
    m_service.stop();
    VersionCheck check(m_settings);
    EXPECT_EQ(run(check, gone), Outcome::Failure);
    EXPECT_TRUE(check.message().contains(QStringLiteral("Could not check for a newer version.")));
}

TEST_F(VersionCheckFixture, NextAddressIsTriedWhenOneFails)
{
    VersionCheck check(m_settings);
    EXPECT_EQ(run(check, m_service.address("/malformed/") + u' ' + m_service.address("/same/")), Outcome::SameVersion);
    EXPECT_EQ(m_service.sameRequests(), 1);
}

TEST_F(VersionCheckFixture, CheckAtStartShowsOnlyAnotherVersion)
{
    const std::pair<const char*, Outcome> cases[] = {
        { "/same/", Outcome::SameVersion },
        { "/malformed/", Outcome::Failure },
        { "/html/", Outcome::Failure },
        { "/newer/", Outcome::OtherVersion },
    };
    for (const auto& [path, outcome] : cases) {
        VersionCheck check(m_settings);
        EXPECT_EQ(run(check, m_service.address(path), true), outcome) << path;
        EXPECT_EQ(check.isVisible(), outcome == Outcome::OtherVersion) << path;
    }
}

TEST_F(VersionCheckFixture, WithoutAnAddressNothingIsSent)
{
    VersionCheck atStart(m_settings);
    EXPECT_EQ(run(atStart, QString(), true), Outcome::Off);
    EXPECT_FALSE(atStart.isVisible());

    VersionCheck onRequest(m_settings);
    EXPECT_EQ(run(onRequest, QStringLiteral("   ")), Outcome::Off);
    EXPECT_TRUE(onRequest.isVisible());
    EXPECT_TRUE(onRequest.message().contains(QStringLiteral("off")));
    EXPECT_EQ(m_service.sameRequests(), 0);
}

TEST_F(VersionCheckFixture, OkWhileWaitingDropsTheRequestAndALaterCheckSendsAnew)
{
    VersionCheck check(m_settings);
    const auto finished = start(check, m_service.address("/silent/"));
    EXPECT_TRUE(check.isVisible());
    EXPECT_TRUE(check.busy());
    EXPECT_TRUE(check.message().contains(QStringLiteral("Checking if a newer version")));

    auto* ok = check.findChild<QPushButton*>();
    ASSERT_TRUE(ok);
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(check.isVisible());
    EXPECT_FALSE(check.busy());
    EXPECT_TRUE(finished->isEmpty());

    EXPECT_EQ(run(check, m_service.address("/same/")), Outcome::SameVersion);
    EXPECT_EQ(m_service.sameRequests(), 1);
}

TEST_F(VersionCheckFixture, OkBeforeTheNextAddressIsTriedEndsTheCheck)
{
    VersionCheck check(m_settings);
    check.setRetryDelay(std::chrono::milliseconds(400));
    const auto finished = start(check, m_service.address("/one-line/") + u' ' + m_service.address("/same/"));
    // Between the first failure and the next address the check is idle.
    QTRY_VERIFY_WITH_TIMEOUT(!check.busy(), deadlineMs);
    QTest::mouseClick(check.findChild<QPushButton*>(), Qt::LeftButton);
    EXPECT_FALSE(finished->wait(1000));
    EXPECT_FALSE(check.isVisible());
    EXPECT_EQ(m_service.sameRequests(), 0);
}

TEST_F(VersionCheckFixture, UserCheckDuringTheStartCheckShowsItsAnswer)
{
    VersionCheck check(m_settings);
    const auto finished = start(check, m_service.address("/gate/"), true);
    EXPECT_FALSE(check.isVisible());
    check.check();
    EXPECT_TRUE(check.isVisible());
    m_service.openGate();
    ASSERT_TRUE(finished->wait(deadlineMs));
    EXPECT_EQ(finished->first().first().value<Outcome>(), Outcome::OtherVersion);
    EXPECT_TRUE(check.message().contains(QStringLiteral("10.9.0")));
}

} // namespace
