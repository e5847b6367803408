// The help dialog on pages written by the test: the title is the page's,
// anchors scroll, links between pages work, Close and Escape close it, and
// a page that is not there says so. Where the running program looks for
// its pages.

#include "display/shared/HelpDialog.h"
#include "display/shared/HelpPages.h"

#include "support/EventWait.h"
#include "support/TempDir.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

class HelpDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString filler;
        for (int i = 0; i < 200; ++i)
            filler += QStringLiteral("<p>Filler line %1</p>").arg(i);
        write("SummaryHelp.html",
            "<html><head><title>Summary Help</title></head><body><p>What the bars mean.</p>"
            "<p><a href=\"DetailsHelp.html\">Details</a></p>"
                + filler + "<h2 id=\"duration\">Duration</h2><p>How long it took.</p></body></html>");
        write("DetailsHelp.html",
            "<html><head><title>Details Help</title></head><body><p>The details page.</p></body></html>");
        write("Untitled.html", "<html><body><p>No title here.</p></body></html>");
    }

    void write(const char* name, const QString& html) const
    {
        QFile file(folder() + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(html.toUtf8());
    }
    QString folder() const { return QString::fromStdString(dir.path().string()); }

    testsupport::TempDir dir;
};

TEST_F(HelpDialogTest, ShowsThePageTitledByItsHtmlTitle)
{
    HelpDialog dialog({ folder() }, QStringLiteral("SummaryHelp.html"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Summary Help"));
    ASSERT_NE(dialog.browser(), nullptr);
    EXPECT_TRUE(dialog.browser()->isReadOnly());
    EXPECT_TRUE(dialog.browser()->toPlainText().contains(QStringLiteral("What the bars mean.")));
    EXPECT_EQ(dialog.browser()->minimumSize(), QSize(500, 400));
    EXPECT_EQ(dialog.browser()->contentsMargins(), QMargins(10, 10, 10, 10));
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->contentsMargins(), QMargins(10, 10, 10, 10));
    EXPECT_EQ(buttons->buttons().size(), 1);
    auto* layout = qobject_cast<QVBoxLayout*>(dialog.layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->spacing(), 0);
    EXPECT_EQ(layout->indexOf(dialog.browser()), 0);
    EXPECT_EQ(layout->indexOf(buttons), 1);

    HelpDialog untitled({ folder() }, QStringLiteral("Untitled.html"));
    EXPECT_EQ(untitled.windowTitle(), QString());
    EXPECT_TRUE(untitled.browser()->toPlainText().contains(QStringLiteral("No title here.")));
}

TEST_F(HelpDialogTest, AnUnknownPageSaysItIsMissing)
{
    for (const QStringList& paths : { QStringList { QStringLiteral("/nonexistent/help") }, QStringList {} }) {
        HelpDialog dialog(paths, QStringLiteral("MissingHelp.html#duration"));
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Help"));
        const QString text = dialog.browser()->toPlainText();
        EXPECT_TRUE(text.contains(QStringLiteral("MissingHelp.html"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("was not found"))) << text.toStdString();
    }
}

TEST_F(HelpDialogTest, AnAnchorScrollsToItsPlace)
{
    HelpDialog top({ folder() }, QStringLiteral("SummaryHelp.html"));
    HelpDialog anchored({ folder() }, QStringLiteral("SummaryHelp.html#duration"));
    top.show();
    anchored.show();
    QScrollBar* bar = anchored.browser()->verticalScrollBar();
    EXPECT_TRUE(testsupport::waitFor([&] { return bar->value() > 0; }));
    EXPECT_EQ(top.browser()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(anchored.windowTitle(), QStringLiteral("Summary Help"));
}

TEST_F(HelpDialogTest, LinksLeadToOtherPagesOfTheSearchPath)
{
    HelpDialog dialog({ folder() }, QStringLiteral("SummaryHelp.html"));
    dialog.show();
    QTextBrowser* browser = dialog.browser();
    browser->setFocus();
    // Tab selects the first link, Return follows it.
    QTest::keyClick(browser, Qt::Key_Tab);
    QTest::keyClick(browser, Qt::Key_Return);
    EXPECT_TRUE(
        testsupport::waitFor([&] { return browser->toPlainText().contains(QStringLiteral("The details page.")); }));
    EXPECT_EQ(browser->documentTitle(), QStringLiteral("Details Help"));
}

TEST_F(HelpDialogTest, CloseButtonAndEscapeClose)
{
    {
        HelpDialog dialog({ folder() }, QStringLiteral("SummaryHelp.html"));
        dialog.show();
        QPushButton* close = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close);
        ASSERT_NE(close, nullptr);
        close->click();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    {
        HelpDialog dialog({ folder() }, QStringLiteral("SummaryHelp.html"));
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST(HelpPagesTest, SourcePagesOnlyForAProgramInItsBuildFolder)
{
    const struct {
        const char* what;
        QString executable;
        QStringList expected;
    } cases[] = {
        { "installed", QStringLiteral("/usr/bin"), { QStringLiteral("/usr/share/orvane/help/Summary") } },
        { "in the build folder", QStringLiteral("/src/build/src"),
            { QStringLiteral("/src/build/share/orvane/help/Summary"), QStringLiteral("/src/doc/help/Summary") } },
        { "next to the build folder", QStringLiteral("/src/build-other"),
            { QStringLiteral("/src/share/orvane/help/Summary") } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HelpPages::searchPaths(
                      QStringLiteral("Summary"), c.executable, QStringLiteral("/src/build"), QStringLiteral("/src")),
            c.expected)
            << c.what;
    }
}

} // namespace
