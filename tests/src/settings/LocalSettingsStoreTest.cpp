// The local settings store: names stay in its directory, writes replace a
// file whole or not at all, and a file over the size limit is refused
// without being read.

#include "settings/LocalSettingsStore.h"
#include "settings/SettingsFile.h"

#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;

QString qPath(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Bytes this process has read through system calls so far.
qint64 bytesReadSoFar()
{
    QFile io("/proc/self/io");
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

TEST(LocalSettingsStoreTest, NamesNeverLeaveTheDirectory)
{
    testsupport::TempDir dir;
    const LocalSettingsStore store(qPath(dir.path() / "store"));
    const QString directory = store.directory();
    EXPECT_TRUE(directory.endsWith('/'));
    const struct {
        QString name;
        QString file; // below the directory; empty for none
    } rows[] = {
        { "1234-abcd.osettings", "1234-abcd.osettings" },
        { "../x", "..%2Fx" },
        { "../../etc/passwd", "..%2F..%2Fetc%2Fpasswd" },
        { "/etc/passwd", "%2Fetc%2Fpasswd" },
        { "a\\b", "a%5Cb" },
        { "100%", "100%25" },
        { "line\nbreak", "line%0Abreak" },
        { ".hidden", ".hidden" },
        { "..", "" },
        { ".", "" },
        { "", "" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        const QString file = store.fileNamed(row.name);
        EXPECT_EQ(file, row.file.isEmpty() ? QString() : directory + row.file);
        if (!file.isEmpty()) {
            EXPECT_EQ(QFileInfo(file).absolutePath() + '/', directory);
        }
    }
    const QString longName = QString(300, 'n') + ".osettings";
    const QString hashed = store.fileNamed(longName);
    EXPECT_EQ(QFileInfo(hashed).absolutePath() + '/', directory);
    EXPECT_EQ(QFileInfo(hashed).fileName().size(), 64 + 10);
    EXPECT_EQ(store.traceFile("../x"), directory + "..%2Fx.osettings");
    EXPECT_TRUE(store.traceFile("").isEmpty());
}

TEST(LocalSettingsStoreTest, DefaultDirectoryIsTheApplicationsOwn)
{
    QStandardPaths::setTestModeEnabled(true);
    const QString location = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    const QString directory = LocalSettingsStore::defaultDirectory();
    EXPECT_TRUE(directory.startsWith(location)) << directory.toStdString();
    EXPECT_TRUE(directory.endsWith("/Orvane/Orvane/")) << directory.toStdString();
}

TEST(LocalSettingsStoreTest, WritesAndReadsBack)
{
    testsupport::TempDir dir;
    const LocalSettingsStore store(qPath(dir.path() / "a" / "b"));
    ASSERT_TRUE(store.ensureDirectory());
    const QString file = store.traceFile("trace-1");
    const QByteArray bytes = encodeSettingsFile({ { "misc", QVariantHash { { "timeMode", 1 } } } });
    QString error;
    ASSERT_TRUE(LocalSettingsStore::write(file, bytes, &error)) << error.toStdString();
    const LocalSettingsStore::ReadResult read = LocalSettingsStore::read(file);
    ASSERT_TRUE(read.ok) << read.message.toStdString();
    EXPECT_EQ(read.bytes, bytes);
    // Nothing but the file is left in the directory.
    EXPECT_EQ(QDir(store.directory()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { "trace-1.osettings" });

    const LocalSettingsStore::ReadResult missing = LocalSettingsStore::read(store.traceFile("other"));
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.code, TraceSettingsError::ReadingSettingsLocally);
    EXPECT_TRUE(missing.message.contains("other.osettings")) << missing.message.toStdString();
}

TEST(LocalSettingsStoreTest, FailedWriteKeepsTheOldFile)
{
    testsupport::TempDir dir;
    const QString file = qPath(dir.path() / "trace.osettings");
    const QByteArray old = encodeSettingsFile({ { "kept", 1 } });
    ASSERT_TRUE(LocalSettingsStore::write(file, old));

    // A file below a regular file cannot be opened.
    QString error;
    EXPECT_FALSE(LocalSettingsStore::write(file + "/below.osettings", old, &error));
    EXPECT_TRUE(error.contains("below.osettings")) << error.toStdString();

    // A write that fails half-way: the file size limit cuts it short.
    const QByteArray large(64 * 1024, 'x');
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = LocalSettingsStore::write(file, large, &error);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(written);
    EXPECT_EQ(contentsOf(file), old);
    EXPECT_EQ(QDir(qPath(dir.path())).entryList(QDir::Files | QDir::Hidden), QStringList { "trace.osettings" });
}

TEST(LocalSettingsStoreTest, GigabyteFileIsRefusedUnread)
{
    testsupport::TempDir dir;
    const fs::path path = dir.path() / "huge.osettings";
    std::ofstream(path).close();
    fs::resize_file(path, std::uintmax_t { 1 } << 30); // sparse: takes no disk
    const qint64 before = bytesReadSoFar();
    const LocalSettingsStore::ReadResult read = LocalSettingsStore::read(qPath(path));
    const qint64 after = bytesReadSoFar();
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.code, TraceSettingsError::FileTooLarge);
    EXPECT_TRUE(read.bytes.isEmpty());
    EXPECT_TRUE(read.message.contains("1073741824")) << read.message.toStdString();
    ASSERT_GE(before, 0);
    EXPECT_LT(after - before, 1 << 20);
}

} // namespace
