#include "AboutDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QStackedWidget>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

namespace {

QPushButton* switchingButton(const AboutDialog& dialog)
{
    for (auto* button : dialog.findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Open Source Software Attributions")
            || button->text() == QStringLiteral("Back"))
            return button;
    return nullptr;
}

TEST(AboutDialogPages, ShowsNameVersionAndLogo)
{
    AboutDialog dialog;
    auto* text = dialog.findChild<QLabel*>(QStringLiteral("aboutText"));
    auto* logo = dialog.findChild<QLabel*>(QStringLiteral("aboutLogo"));
    ASSERT_TRUE(text && logo);
    EXPECT_TRUE(text->text().startsWith(QStringLiteral("<h1>Orvane 10</h1><h3>Version 10.8.1 ")));
    EXPECT_TRUE(text->text().contains(QStringLiteral("(aed5b855)</h3>")));
    EXPECT_EQ(logo->pixmap().width(), 200);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("About Orvane"));
}

TEST(AboutDialogPages, SwitchingTwiceReturnsToTheAboutPage)
{
    AboutDialog dialog;
    auto* pages = dialog.findChild<QStackedWidget*>();
    QPushButton* button = switchingButton(dialog);
    ASSERT_TRUE(pages && button);
    EXPECT_EQ(pages->currentIndex(), 0);

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(pages->currentIndex(), 1);
    EXPECT_EQ(button->text(), QStringLiteral("Back"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Orvane Open Source Software Attributions"));

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_EQ(button->text(), QStringLiteral("Open Source Software Attributions"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("About Orvane"));
}

TEST(AboutDialogPages, AttributionsNameEveryLibraryAndItsLicence)
{
    AboutDialog dialog;
    auto* attributions = dialog.findChild<QTextBrowser*>(QStringLiteral("attributions"));
    ASSERT_TRUE(attributions);
    const QString text = attributions->toPlainText();
    for (const char* library : { "Qt 6", "OTF2", "OTF", "msgpack-cxx", "LZ4", "zlib", "cpp-httplib", "OpenSSL",
             "RapidJSON", "LLVM Demangle", "libxcrypt", "GoogleTest" })
        EXPECT_TRUE(text.contains(QLatin1String(library))) << library;
    for (const char* licence : { "LGPL", "BSD", "MIT", "Apache License 2.0", "Boost Software License", "zlib License" })
        EXPECT_TRUE(text.contains(QLatin1String(licence))) << licence;
}

TEST(AboutDialogPages, MissingAttributionsLeaveAnEmptyPage)
{
    AboutDialog dialog(nullptr, QStringLiteral(":/no-such-folder/attributions.md"));
    auto* attributions = dialog.findChild<QTextBrowser*>(QStringLiteral("attributions"));
    ASSERT_TRUE(attributions);
    EXPECT_TRUE(attributions->toPlainText().isEmpty());
}

TEST(AboutDialogPages, CloseButtonClosesOnlyItsOwnDialog)
{
    AboutDialog first;
    AboutDialog second;
    first.show();
    second.show();
    QTest::mouseClick(switchingButton(first), Qt::LeftButton);
    auto* box = first.findChild<QDialogButtonBox*>();
    ASSERT_TRUE(box);
    QTest::mouseClick(box->button(QDialogButtonBox::Close), Qt::LeftButton);
    EXPECT_FALSE(first.isVisible());
    EXPECT_EQ(first.result(), QDialog::Accepted);
    EXPECT_TRUE(second.isVisible());
    EXPECT_EQ(second.findChild<QStackedWidget*>()->currentIndex(), 0);
}

} // namespace
