#include "WhatsNewPages.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <map>

namespace {

const QString releasePattern = QStringLiteral("News_[0-9]{1,2}[.][0-9]{1,2}[.][0-9]{1,2}[.]md");
const QString logoLine = QStringLiteral(
    "<img src=\":/icons/dialogs/open_logo.png\" alt=\"An orange ring around a white timeline bar, the logo of "
    "Orvane\"/>");
const QString greyLink = QStringLiteral(" style=\"color:grey\"");

QString pageUrl(const QString& path)
{
    return QUrl::fromLocalFile(path).toString();
}

QString readText(const QString& path, bool* ok)
{
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly | QIODevice::Text);
    return *ok ? QString::fromUtf8(file.readAll()) : QString();
}

void writeText(const QString& path, const QString& text)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text.toUtf8());
}

QString navigationLine(const QStringList& releaseUrls, qsizetype position, const QString& indexUrl)
{
    const QString older = position + 1 < releaseUrls.size()
        ? QStringLiteral(" href=\"%1\"").arg(releaseUrls.at(position + 1))
        : greyLink;
    const QString newer = position > 0 ? QStringLiteral(" href=\"%1\"").arg(releaseUrls.at(position - 1)) : greyLink;
    return QStringLiteral("<a rel=\"prev\"%1>Previous release</a> | <a href=\"%2\">Recent releases</a> | "
                          "<a rel=\"next\"%3>Next release</a>")
        .arg(older, indexUrl, newer);
}

// Headings become anchored HTML headings; the table-of-contents entries of
// each level are collected into placeholders.
QString anchorHeadings(const QString& text, std::map<QString, QString>& placeholders)
{
    static const QRegularExpression heading(QStringLiteral("^(#{1,6}) *(.+)$"));
    QSet<QString> used;
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) {
        const auto match = heading.match(line);
        if (!match.hasMatch())
            continue;
        const QString level = QString::number(match.capturedLength(1));
        const QString title = match.captured(2);
        const QString anchor = WhatsNewPages::headingAnchor(title, used);
        line = QStringLiteral("<br/><h%1><a name=\"%3\">%2</a></h%1>").arg(level, title, anchor);
        placeholders[QStringLiteral("%TOC%1%").arg(level)] += QStringLiteral("- [%1](#%2)\n").arg(title, anchor);
    }
    return lines.join(u'\n');
}

} // namespace

WhatsNewPages::WhatsNewPages(const QString& sourceFolder, const ReleaseVersion& programVersion)
    : m_sourceFolder(sourceFolder)
{
    collectReleases(programVersion);
}

void WhatsNewPages::collectReleases(const ReleaseVersion& programVersion)
{
    const QRegularExpression release(releasePattern);
    for (const QString& name : QDir(m_sourceFolder).entryList()) {
        if (!release.match(name).hasMatch())
            continue;
        QStringList parts = name.mid(name.lastIndexOf(u'_') + 1).split(u'.');
        const QString extension = parts.last();
        parts.removeAll(extension);
        const auto version = versionFromString(parts.join(u'.'));
        if (version && *version <= programVersion)
            m_versions.append(*version);
    }
    std::sort(m_versions.begin(), m_versions.end(), std::greater<>());
}

QUrl WhatsNewPages::generate(const QString& outputFolder) const
{
    const QDir output(outputFolder);
    const QRegularExpression release(releasePattern);
    const QRegularExpression wholeRelease(QRegularExpression::anchoredPattern(releasePattern));

    // Source path of every page and the file it becomes.
    QMap<QString, QString> pageFiles;
    QMap<QString, QString> releasePaths;
    for (const QString& name : QDir(m_sourceFolder).entryList()) {
        if (!name.contains(QStringLiteral(".md")))
            continue;
        const QString key = m_sourceFolder + u'/' + name;
        pageFiles.insert(key, output.filePath(name));
        if (!wholeRelease.match(name).hasMatch())
            continue;
        for (const ReleaseVersion& version : m_versions) {
            const QString text = versionToString(version);
            if (QRegularExpression(QStringLiteral("News_") + text + QStringLiteral("[.]md")).match(name).hasMatch())
                releasePaths.insert(text, key);
        }
    }
    QStringList releaseUrls;
    for (const ReleaseVersion& version : m_versions)
        releaseUrls.append(pageUrl(pageFiles.value(releasePaths.value(versionToString(version)))));

    const QString indexFile = output.filePath(QStringLiteral("index.md"));
    const QString indexUrl = pageUrl(indexFile);
    const QString templatePath = m_sourceFolder + QStringLiteral("/index.template.md");
    bool templateRead = false;
    QStringList templateParts = readText(templatePath, &templateRead).split(QStringLiteral("%%CONTENT"));
    QString index;
    if (templateRead) {
        const QString entryPattern = templateParts.size() > 1 ? templateParts.takeAt(1) : QString();
        QString entries;
        for (qsizetype position = 0; position < m_versions.size(); ++position)
            entries += QString(entryPattern).arg(releaseUrls.at(position), versionToString(m_versions.at(position)));
        index = templateParts.join(QStringLiteral("%1"));
        index.replace(QStringLiteral("%1"), entries);
    }
    writeText(indexFile, index);

    for (auto page = pageFiles.cbegin(); page != pageFiles.cend(); ++page) {
        bool read = false;
        QString text = readText(page.key(), &read);
        if (!read)
            continue;
        std::map<QString, QString> placeholders;
        if (release.match(page.key()).hasMatch()) {
            const QString version = releasePaths.key(page.key());
            const qsizetype position = m_versions.indexOf(versionFromString(version).value_or(ReleaseVersion {}));
            // A release newer than the program is listed nowhere and links nowhere.
            if (!version.isEmpty() && position >= 0) {
                placeholders[QStringLiteral("%VERSION%")] = version;
                text = logoLine + QStringLiteral("\n\n") + navigationLine(releaseUrls, position, indexUrl)
                    + QStringLiteral("\n\n") + text;
            }
        }
        text.replace(templatePath, indexUrl);
        for (auto other = pageFiles.cbegin(); other != pageFiles.cend(); ++other)
            text.replace(other.key(), pageUrl(other.value()));
        text = anchorHeadings(text, placeholders);
        for (const auto& [placeholder, replacement] : placeholders)
            text.replace(placeholder, replacement);
        writeText(page.value(), text);
    }
    return QUrl(m_versions.isEmpty() ? indexUrl : releaseUrls.first());
}

QString WhatsNewPages::headingAnchor(const QString& title, QSet<QString>& used)
{
    static const QRegularExpression markup(QStringLiteral(R"(<[^>]*>|!?\[[^\]]*\]\([^)]*\)|(?![\s\p{L}\p{M}-])[\W])"));
    static const QRegularExpression space(QStringLiteral(R"(\s)"));
    static const QRegularExpression dashes(QStringLiteral("-+"));
    static const QRegularExpression trailing(QStringLiteral("-+$"));
    static const QRegularExpression leading(QStringLiteral("^-+"));
    QString anchor = title.toLower();
    anchor.replace(u'\t', u' ');
    anchor.remove(markup);
    anchor.replace(space, QStringLiteral("-"));
    anchor.replace(dashes, QStringLiteral("-"));
    anchor.remove(trailing);
    anchor.remove(leading);
    QString unique = anchor;
    for (int number = 1; used.contains(unique); ++number)
        unique = anchor + u'-' + QString::number(number);
    used.insert(unique);
    return unique;
}
