// Reading location texts and judging local paths before anything is
// opened: server locations, local paths, folders and files that are no
// trace at all.

#include "TraceLocation.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

QString qPath(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

struct RemoteCase {
    const char* text;
    std::optional<TraceLocation::Remote> remote;
    QString warning;
};

TEST(TraceLocationText, ServerLocationsAndWhatIsNotOne)
{
    const QString badPort = QStringLiteral("Please select a valid port between 1 - 65535.");
    const std::vector<RemoteCase> cases {
        { "node7:30000:/data/run.otf2", TraceLocation::Remote { "node7", 30000, "/data/run.otf2" }, {} },
        { "[fe80::1]:30000:/tmp/t.otf2", TraceLocation::Remote { "fe80::1", 30000, "/tmp/t.otf2" }, {} },
        { "node-7.lab:1:/a:b:c.otf2", TraceLocation::Remote { "node-7.lab", 1, "/a:b:c.otf2" }, {} },
        // A server path must be absolute.
        { "node7:65535:relative/t.json", std::nullopt, QStringLiteral("Invalid host or path!") },
        { "node7:0:/a.otf2", std::nullopt, badPort },
        { "node7:70000:/a.otf2", std::nullopt, badPort },
        { "node7:99999999999999999999999:/a.otf2", std::nullopt, badPort },
        // A host cannot hold a slash: a local path.
        { "/data/a:1:b.otf2", std::nullopt, {} },
        { "node7:30000:", std::nullopt, {} },
        { "trace.otf2", std::nullopt, {} },
        { "", std::nullopt, {} },
    };
    for (const RemoteCase& entry : cases) {
        SCOPED_TRACE(entry.text);
        const TraceLocation::Parsed parsed = TraceLocation::parseRemote(QString::fromUtf8(entry.text));
        EXPECT_EQ(parsed.warning, entry.warning);
        ASSERT_EQ(parsed.remote.has_value(), entry.remote.has_value());
        if (!entry.remote)
            continue;
        EXPECT_EQ(parsed.remote->host, entry.remote->host);
        EXPECT_EQ(parsed.remote->port, entry.remote->port);
        EXPECT_EQ(parsed.remote->path, entry.remote->path);
    }
}

TEST(TraceLocationText, OnlyFileUrlsAmongSchemes)
{
    for (const char* text : { "ftp://host/t.otf2", "http://host:80/t.otf2", "ssh://node7/t.otf2", "smb://x/y" })
        EXPECT_TRUE(TraceLocation::hasUnknownScheme(QString::fromUtf8(text))) << text;
    for (const char* text : { "file:///tmp/t.otf2", "FILE:///tmp/t.otf2", "/tmp/t.otf2", "node7:30000:/t.otf2",
             "run/trace.otf2", "c:/runs/a.otf" })
        EXPECT_FALSE(TraceLocation::hasUnknownScheme(QString::fromUtf8(text))) << text;
    EXPECT_EQ(
        TraceLocation::withoutFileScheme(QStringLiteral("file:///tmp/a%20b.otf2")), QStringLiteral("/tmp/a b.otf2"));
    EXPECT_EQ(TraceLocation::withoutFileScheme(QStringLiteral("/tmp/a.otf2")), QStringLiteral("/tmp/a.otf2"));
}

TEST(TraceLocationText, FolderPartAsDirnameWithBothSeparators)
{
    const std::vector<std::pair<QString, QString>> cases {
        { "/data/run1/trace.otf2", "/data/run1" },
        { "trace.otf2", "." },
        { "/trace.otf2", "/" },
        { "/data/run1/", "/data" },
        { "C:\\runs\\a.otf", "C:\\runs" },
        { "", "." },
        { "///", "/" },
        { "a//b", "a" },
        { "//a", "/" },
    };
    for (const auto& [path, folder] : cases)
        EXPECT_EQ(TraceLocation::directoryOf(path), folder) << path.toStdString();
}

TEST(TraceLocationText, NamesOfTracesAndComparisonSessions)
{
    EXPECT_TRUE(TraceLocation::hasTraceSuffix(QStringLiteral("/a/t.otf2")));
    EXPECT_TRUE(TraceLocation::hasTraceSuffix(QStringLiteral("t.otf")));
    EXPECT_FALSE(TraceLocation::hasTraceSuffix(QStringLiteral("t.OTF2")));
    EXPECT_FALSE(TraceLocation::hasTraceSuffix(QStringLiteral("t.json")));
    EXPECT_TRUE(TraceLocation::isComparisonSession(QStringLiteral("s.ocompare")));
    EXPECT_TRUE(TraceLocation::isComparisonSession(QStringLiteral("S.OCOMPARE")));
    EXPECT_FALSE(TraceLocation::isComparisonSession(QStringLiteral("s.ocompare.otf2")));
}

class TraceLocationLocal : public ::testing::Test {
protected:
    fs::path file(const fs::path& relative, const std::string& contents = "x")
    {
        const fs::path path = m_dir.path() / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << contents;
        return path;
    }

    testsupport::TempDir m_dir;
};

TEST_F(TraceLocationLocal, WhatCannotBeATraceIsToldWhy)
{
    const fs::path fifo = m_dir.path() / "pipe.otf2";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(m_dir.path() / "empty");
    file("notes/readme.txt");
    const fs::path trace = file("one/run.otf2");
    const fs::path text = file("notes.txt");
    struct Case {
        QString path;
        QString problem;
    };
    const std::vector<Case> cases {
        { qPath(m_dir.path() / "missing.otf2"),
            QStringLiteral("The file \"%1\" does not exist.").arg(qPath(m_dir.path() / "missing.otf2")) },
        { qPath(fifo),
            QStringLiteral("\"%1\" is not a regular file (it is a pipe, a device or a socket) and cannot be a trace.")
                .arg(qPath(fifo)) },
        { QStringLiteral("/dev/null"),
            QStringLiteral("\"/dev/null\" is not a regular file (it is a pipe, a device or a socket) and cannot be a "
                           "trace.") },
        { qPath(m_dir.path() / "empty"),
            QStringLiteral("The folder \"%1\" holds no trace file.").arg(qPath(m_dir.path() / "empty")) },
        { qPath(m_dir.path() / "notes"),
            QStringLiteral("The folder \"%1\" holds no trace file.").arg(qPath(m_dir.path() / "notes")) },
        // Files the server is asked about, and a folder with a trace.
        { qPath(trace), {} },
        { qPath(text), {} },
        { qPath(m_dir.path() / "one"), {} },
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.path.toStdString());
        const TraceLocation::LocalCheck check = TraceLocation::checkLocal(entry.path);
        EXPECT_EQ(check.problem, entry.problem);
        EXPECT_EQ(check.path, entry.path);
    }
}

TEST_F(TraceLocationLocal, AFolderOpensItsOnlyTraceFile)
{
    const fs::path trace = file("one/run.otf2");
    file("one/run/traces.def");
    file("one/readme.txt");
    EXPECT_EQ(
        TraceLocation::traceInDirectory(qPath(m_dir.path() / "one")), QFileInfo(qPath(trace)).canonicalFilePath());
    file("two/a.otf2");
    file("two/b.json.gz");
    EXPECT_EQ(TraceLocation::traceInDirectory(qPath(m_dir.path() / "two")), qPath(m_dir.path() / "two"));
    fs::create_directories(m_dir.path() / "none");
    EXPECT_EQ(TraceLocation::traceInDirectory(qPath(m_dir.path() / "none")), qPath(m_dir.path() / "none"));
}

TEST_F(TraceLocationLocal, PathsAsTyped)
{
    file("run/trace.otf2");
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(qPath(m_dir.path())));
    const QString existing = TraceLocation::localPath(QStringLiteral("run/trace.otf2"));
    const QString missing = TraceLocation::localPath(QStringLiteral("run/missing.otf2"));
    QDir::setCurrent(previous);
    EXPECT_EQ(existing, QDir(qPath(m_dir.path())).absoluteFilePath(QStringLiteral("run/trace.otf2")));
    EXPECT_EQ(missing, QStringLiteral("run/missing.otf2"));
    EXPECT_EQ(TraceLocation::localPath(QStringLiteral("/data/./run/../t.otf2")), QStringLiteral("/data/t.otf2"));
}

} // namespace
