#pragma once

#include "ReleaseVersion.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

// Turns the release notes of a folder (one Markdown file "News_<version>.md"
// per release, an index template and other Markdown pages) into linked
// Markdown pages in another folder: each release page gets a line to the
// older and newer release and the index, headings get anchors, the "%TOC<n>%"
// placeholders get tables of contents of the level-n headings and
// "%VERSION%" the release's version. Paths of the source folder's pages
// become links to the generated files.
class WhatsNewPages {
public:
    // Releases newer than programVersion are left out.
    WhatsNewPages(const QString& sourceFolder, const ReleaseVersion& programVersion);

    // The releases found, newest first.
    const QList<ReleaseVersion>& versions() const { return m_versions; }

    // Writes the pages into outputFolder; the URL of the page to show first:
    // the newest release's, or the index when there is no release.
    QUrl generate(const QString& outputFolder) const;

    // The anchor of a heading: lower case, without markup and punctuation,
    // words joined by "-"; made unique among used, to which it is added.
    static QString headingAnchor(const QString& title, QSet<QString>& used);

private:
    void collectReleases(const ReleaseVersion& programVersion);

    QString m_sourceFolder;
    QList<ReleaseVersion> m_versions;
};
