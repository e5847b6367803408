#include "WhatsNewDialog.h"
#include "WhatsNewCheck.h"
#include "settings/ApplicationSettings.h"

#include "support/SettingsSandbox.h"

#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class WhatsNewOnVersionFixture : public ::testing::Test {
protected:
    testsupport::SettingsSandbox m_sandbox;
};

TEST_F(WhatsNewOnVersionFixture, NotesOpenOnceAfterAnUpdateAndAtTheFirstStart)
{
    // No stored setting reads as 9.11.0.
    {
        ApplicationSettings settings;
        int shown = 0;
        EXPECT_TRUE(openWhatsNewOnVersion(settings, [&] { ++shown; }));
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(settings.latestVersion.value(), QStringLiteral("10.8.1"));
    }
    ApplicationSettings nextStart;
    int shown = 0;
    EXPECT_FALSE(openWhatsNewOnVersion(nextStart, [&] { ++shown; }));
    EXPECT_EQ(shown, 0);
}

TEST_F(WhatsNewOnVersionFixture, ComparesMajorAndMinorOfTheStoredVersion)
{
    const std::pair<const char*, bool> cases[] = {
        { "10.7.3", true },
        { "9.11.0", true },
        { "1.99.99", true },
        // The low 8 bits of 266 are 10.
        { "266.0", true },
        { "10.8.0", false },
        { "10.8.9", false },
        { "10.9.0", false },
        { "11.0", false },
        // Stored texts that are no version count as older.
        { "10..1", true },
        { "abc", true },
        { "", true },
        { "99999999999.0", true },
    };
    ApplicationSettings settings;
    for (const auto& [stored, opens] : cases) {
        settings.latestVersion = QString::fromUtf8(stored);
        bool shown = false;
        EXPECT_EQ(openWhatsNewOnVersion(settings, [&] { shown = true; }), opens) << stored;
        EXPECT_EQ(shown, opens) << stored;
        EXPECT_EQ(settings.latestVersion.value(), opens ? QStringLiteral("10.8.1") : QString::fromUtf8(stored))
            << stored;
    }
}

QString fileText(const QUrl& url)
{
    QFile file(url.toLocalFile());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString linkTarget(const QString& page, const QString& label)
{
    const QRegularExpression link(QStringLiteral("href=\"([^\"]+)\">%1<").arg(label));
    return link.match(page).captured(1);
}

class WhatsNewDialogFixture : public ::testing::Test {
protected:
    testsupport::SettingsSandbox m_sandbox;
    ApplicationSettings m_settings;
};

TEST_F(WhatsNewDialogFixture, OpensOnTheNewestReleaseAndNavigatesBackAndForward)
{
    WhatsNewDialog dialog(&m_settings);
    QTextBrowser* browser = dialog.browser();
    auto* back = dialog.findChild<QPushButton*>(QStringLiteral("backButton"));
    auto* forward = dialog.findChild<QPushButton*>(QStringLiteral("forwardButton"));
    ASSERT_TRUE(browser && back && forward);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("What's New"));

    const QUrl newest = browser->source();
    EXPECT_TRUE(newest.toLocalFile().endsWith(QStringLiteral("/News_10.8.0.md"))) << newest.toString().toStdString();
    EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Orvane 10.8.0")));
    EXPECT_FALSE(back->isEnabled());
    EXPECT_FALSE(forward->isEnabled());

    const QString previous = linkTarget(fileText(newest), QStringLiteral("Previous release"));
    ASSERT_FALSE(previous.isEmpty());
    dialog.setUrl(QUrl(previous));
    EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Orvane 10.7.0")));
    EXPECT_TRUE(back->isEnabled());

    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(browser->source(), newest);
    EXPECT_TRUE(forward->isEnabled());
    EXPECT_FALSE(back->isEnabled());

    // The mouse's own forward and back buttons do the same.
    QTest::mousePress(&dialog, Qt::ForwardButton);
    EXPECT_EQ(browser->source(), QUrl(previous));
    QTest::mousePress(&dialog, Qt::BackButton);
    EXPECT_EQ(browser->source(), newest);
    // Without history further back nothing happens.
    QTest::mousePress(&dialog, Qt::BackButton);
    EXPECT_EQ(browser->source(), newest);

    const QString index = linkTarget(fileText(newest), QStringLiteral("Recent releases"));
    dialog.setUrl(QUrl(index));
    const QString indexText = browser->toPlainText();
    EXPECT_TRUE(indexText.contains(QStringLiteral("Recent releases of Orvane")));
    EXPECT_LT(indexText.indexOf(QStringLiteral("Orvane 10.8.0")), indexText.indexOf(QStringLiteral("Orvane 10.7.0")));
}

TEST_F(WhatsNewDialogFixture, CompiledInNotesLinkToEachOtherAndHaveTablesOfContents)
{
    WhatsNewDialog dialog(&m_settings);
    const QString newest = fileText(dialog.browser()->source());
    EXPECT_FALSE(newest.contains(QStringLiteral("%TOC")));
    EXPECT_FALSE(newest.contains(QStringLiteral("%VERSION%")));
    EXPECT_TRUE(newest.contains(QStringLiteral("- [Shared widgets](#shared-widgets)")));

    const QString older = fileText(QUrl(linkTarget(newest, QStringLiteral("Previous release"))));
    EXPECT_FALSE(older.contains(QStringLiteral(":/news/")));
    EXPECT_TRUE(older.contains(QStringLiteral("/News_10.6.0.md)")));
}

TEST_F(WhatsNewDialogFixture, RemembersItsSize)
{
    m_settings.whatsNewDialogSize = QSize(640, 480);
    WhatsNewDialog dialog(&m_settings);
    EXPECT_EQ(dialog.size(), QSize(640, 480));
    dialog.show();
    dialog.resize(700, 520);
    QTRY_COMPARE_WITH_TIMEOUT(m_settings.whatsNewDialogSize.value(), QSize(700, 520), 5000);
}

TEST_F(WhatsNewDialogFixture, PagesLiveAsLongAsTheDialog)
{
    QString folder;
    {
        WhatsNewDialog dialog(&m_settings);
        folder = QFileInfo(dialog.browser()->source().toLocalFile()).absolutePath();
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/index.md")));
    }
    EXPECT_FALSE(QFileInfo::exists(folder));
}

} // namespace
