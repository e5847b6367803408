#include "WhatsNewPages.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

const QString indexTemplate = QStringLiteral("HEAD\n%%CONTENT\n- <a href=\"%1\">Orvane %2</a>\n%%CONTENT\nTAIL\n");

// A folder of release notes written by the test, and the folder the pages go to.
class WhatsNewPagesFixture : public ::testing::Test {
protected:
    WhatsNewPagesFixture()
        : m_source(QString::fromStdString(m_sourceDir.path().string()))
        , m_output(QString::fromStdString(m_outputDir.path().string()))
    {
    }

    void write(const QString& name, const QString& text) const
    {
        QFile file(m_source + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    QString page(const QString& name) const
    {
        QFile file(m_output + u'/' + name);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QString url(const QString& name) const { return QUrl::fromLocalFile(m_output + u'/' + name).toString(); }
    void writeReleases(const QStringList& versions) const
    {
        for (const QString& version : versions)
            write(QStringLiteral("News_%1.md").arg(version), QStringLiteral("# Orvane %VERSION%\n\nNotes.\n"));
    }

    testsupport::TempDir m_sourceDir;
    testsupport::TempDir m_outputDir;
    QString m_source;
    QString m_output;
};

TEST_F(WhatsNewPagesFixture, ListsReleasesUpToTheProgramNewestFirstAndLinksThemInOrder)
{
    writeReleases({ "9.4.0", "9.9.0", "9.11.0", "10.8.0", "10.9.0" });
    write(QStringLiteral("index.template.md"), indexTemplate);
    const WhatsNewPages pages(m_source, ReleaseVersion { 10, 8, 1 });

    ASSERT_EQ(pages.versions(), (QList<ReleaseVersion> { { 10, 8, 0 }, { 9, 11, 0 }, { 9, 9, 0 }, { 9, 4, 0 } }));
    EXPECT_EQ(pages.generate(m_output).toString(), url("News_10.8.0.md"));

    const QString newest = page("News_10.8.0.md");
    EXPECT_TRUE(
        newest.contains(QStringLiteral("<a rel=\"prev\" href=\"%1\">Previous release</a>").arg(url("News_9.11.0.md"))));
    EXPECT_TRUE(newest.contains(QStringLiteral("<a href=\"%1\">Recent releases</a>").arg(url("index.md"))));
    EXPECT_TRUE(newest.contains(QStringLiteral("<a rel=\"next\" style=\"color:grey\">Next release</a>")));
    EXPECT_TRUE(newest.contains(QStringLiteral("Orvane 10.8.0</a></h1>")));
    EXPECT_TRUE(newest.contains(QStringLiteral("the logo of Orvane\"/>")));

    const QString middle = page("News_9.9.0.md");
    EXPECT_TRUE(middle.contains(QStringLiteral("<a rel=\"prev\" href=\"%1\">").arg(url("News_9.4.0.md"))));
    EXPECT_TRUE(middle.contains(QStringLiteral("<a rel=\"next\" href=\"%1\">").arg(url("News_9.11.0.md"))));
    EXPECT_TRUE(page("News_9.4.0.md").contains(QStringLiteral("<a rel=\"prev\" style=\"color:grey\">")));

    QString entries;
    for (const char* version : { "10.8.0", "9.11.0", "9.9.0", "9.4.0" })
        entries += QStringLiteral("\n- <a href=\"%1\">Orvane %2</a>\n")
                       .arg(url(QStringLiteral("News_%1.md").arg(QLatin1String(version))), QLatin1String(version));
    // The line feeds next to the markers belong to the entry pattern.
    EXPECT_EQ(page("index.md"), QStringLiteral("HEAD\n") + entries + QStringLiteral("\nTAIL\n"));

    // A release newer than the program is reachable from nowhere.
    const QString newer = url("News_10.9.0.md");
    for (const char* name : { "index.md", "News_10.8.0.md", "News_9.4.0.md" })
        EXPECT_FALSE(page(QLatin1String(name)).contains(newer)) << name;
    EXPECT_FALSE(page("News_10.9.0.md").contains(QStringLiteral("Previous release")));
}

TEST_F(WhatsNewPagesFixture, WithoutReleasesShowsTheIndexOfHeadAndTail)
{
    write(QStringLiteral("index.template.md"), indexTemplate);
    write(QStringLiteral("about.md"), QStringLiteral("# About\n"));
    const WhatsNewPages pages(m_source, ReleaseVersion { 10, 8, 1 });
    EXPECT_TRUE(pages.versions().isEmpty());
    EXPECT_EQ(pages.generate(m_output).toString(), url("index.md"));
    EXPECT_EQ(page("index.md"), QStringLiteral("HEAD\n\nTAIL\n"));
}

TEST_F(WhatsNewPagesFixture, MissingTemplateLeavesTheIndexEmptyAndReleasePagesStillLinkToIt)
{
    writeReleases({ "10.7.0" });
    const WhatsNewPages pages(m_source, ReleaseVersion { 10, 8, 1 });
    pages.generate(m_output);
    EXPECT_TRUE(QFile::exists(m_output + QStringLiteral("/index.md")));
    EXPECT_TRUE(page("index.md").isEmpty());
    EXPECT_TRUE(page("News_10.7.0.md").contains(url("index.md")));
}

TEST_F(WhatsNewPagesFixture, AnchorsHeadingsFillsTablesOfContentsAndLinksSourcePaths)
{
    write(QStringLiteral("index.template.md"), indexTemplate);
    write(QStringLiteral("News_10.8.0.md"),
        QStringLiteral("# Orvane %VERSION%\n\n%TOC2%\n\n## Speed\n\n## Speed\n\n## Speed\n\n"
                       "## News of %VERSION%\n\n#Word\n\n####### Deep\n\n"
                       "See [the other page](%1/other.md) and [the index](%1/index.template.md).\n")
            .arg(m_source));
    write(QStringLiteral("other.md"), QStringLiteral("## Only here\n\nNo table.\n"));
    WhatsNewPages(m_source, ReleaseVersion { 10, 8, 1 }).generate(m_output);

    const QString text = page("News_10.8.0.md");
    for (const char* anchor : { "speed", "speed-1", "speed-2" })
        EXPECT_TRUE(text.contains(QStringLiteral("<h2><a name=\"%1\">Speed</a></h2>").arg(QLatin1String(anchor))))
            << anchor;
    // The table of contents is filled first, then the version inside it too.
    EXPECT_TRUE(text.contains(QStringLiteral("- [Speed](#speed)\n- [Speed](#speed-1)\n- [Speed](#speed-2)\n"
                                             "- [News of 10.8.0](#news-of-version)\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("<br/><h1><a name=\"word\">Word</a></h1>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<br/><h6><a name=\"deep\"># Deep</a></h6>")));
    EXPECT_TRUE(text.contains(QStringLiteral("(%1)").arg(url("other.md"))));
    EXPECT_TRUE(text.contains(QStringLiteral("(%1)").arg(url("index.md"))));
    EXPECT_FALSE(text.contains(m_source));

    const QString other = page("other.md");
    EXPECT_TRUE(other.contains(QStringLiteral("<h2><a name=\"only-here\">Only here</a></h2>")));
    EXPECT_FALSE(other.contains(QStringLiteral("- [Only here]")));
    EXPECT_FALSE(other.contains(QStringLiteral("Previous release")));
}

TEST(WhatsNewHeadingAnchor, DropsMarkupAndPunctuationAndJoinsWordsByDashes)
{
    const std::pair<const char*, const char*> cases[] = {
        { "Faster **loading** of [OTF2](https://example.org) traces!", "faster-loading-of-traces" },
        { "  Tabs\tand   spaces  ", "tabs-and-spaces" },
        { "<em>Émigré</em> names & numbers 42_x", "émigré-names-numbers-42_x" },
        { "--- dashes --- ", "dashes" },
        { "![image](a.png) Icons", "icons" },
    };
    for (const auto& [title, anchor] : cases) {
        QSet<QString> used;
        EXPECT_EQ(WhatsNewPages::headingAnchor(QString::fromUtf8(title), used), QString::fromUtf8(anchor)) << title;
    }
}

} // namespace
