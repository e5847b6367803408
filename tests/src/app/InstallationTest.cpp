// The program installed as a desktop program: `cmake --install` into a
// folder of its own, then the installed files and the installed program
// started from there.
#include "ProgramProcess.h"
#include "UserManual.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

using programtest::environmentWithHome;
using programtest::threadsNamed;

// build/tests/src/app -> build
QString buildDirectory()
{
    return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../../..")));
}

// A value of the build's CMake cache, e.g. the cmake that configured it.
QString cacheValue(const QString& name)
{
    QFile cache(buildDirectory() + QStringLiteral("/CMakeCache.txt"));
    if (!cache.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QRegularExpression line(
        QStringLiteral("^%1:[A-Z]+=(.*)$").arg(QRegularExpression::escape(name)), QRegularExpression::MultilineOption);
    return line.match(QString::fromUtf8(cache.readAll())).captured(1);
}

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(file.readAll()) : QString();
}

// One installation for all tests of a run.
class InstalledProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_prefix = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(s_prefix->isValid());
        QString cmake = cacheValue(QStringLiteral("CMAKE_COMMAND"));
        if (cmake.isEmpty())
            cmake = QStandardPaths::findExecutable(QStringLiteral("cmake"));
        ASSERT_FALSE(cmake.isEmpty());
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(cmake, { QStringLiteral("--install"), buildDirectory(), QStringLiteral("--prefix"), prefix() });
        ASSERT_TRUE(install.waitForFinished(120000));
        ASSERT_EQ(install.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();
    }

    static void TearDownTestSuite() { s_prefix.reset(); }

    static QString prefix() { return s_prefix->path(); }
    static QString installed(const QString& relative) { return prefix() + QLatin1Char('/') + relative; }
    static QString program() { return installed(QStringLiteral("bin/orvane")); }

    void SetUp() override
    {
        // A failed installation leaves nothing to look at.
        ASSERT_TRUE(QFileInfo(program()).isExecutable());
        ASSERT_TRUE(m_home.isValid());
        m_process.setProcessEnvironment(environmentWithHome(m_home));
    }

    void TearDown() override
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Runs the installed program to its end; false when it does not end in time.
    bool runToEnd(const QStringList& arguments)
    {
        m_process.start(program(), arguments);
        return m_process.waitForFinished(30000);
    }

    static std::unique_ptr<QTemporaryDir> s_prefix;
    QTemporaryDir m_home;
    QProcess m_process;
};

std::unique_ptr<QTemporaryDir> InstalledProgram::s_prefix;

TEST_F(InstalledProgram, PutsEachFileInItsUsualPlace)
{
    for (const char* file : { "bin/orvane", "bin/OrvaneServer" })
        EXPECT_TRUE(QFileInfo(installed(QLatin1String(file))).isExecutable()) << file;
    for (const char* file : { "share/doc/orvane/index.html", "share/applications/orvane.desktop",
             "share/icons/hicolor/scalable/apps/orvane.svg", "share/mime/packages/orvane.xml" })
        EXPECT_TRUE(QFileInfo(installed(QLatin1String(file))).isFile()) << file;
}

TEST_F(InstalledProgram, AnswersHelpAndVersion)
{
    ASSERT_TRUE(runToEnd({ QStringLiteral("--version") }));
    EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_process.exitCode(), 0);
    const QString version = QString::fromUtf8(m_process.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Orvane \\d+\\.\\d+\\.\\d+ \\(\\w+\\)$")).match(version).hasMatch())
        << version.toStdString();

    ASSERT_TRUE(runToEnd({ QStringLiteral("--help") }));
    EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_process.exitCode(), 0);
    EXPECT_TRUE(m_process.readAllStandardOutput().startsWith("orvane [options] [file ...]\n"));
}

// The Help menu of the installed program opens the installed manual, not the
// one in the sources it was built from.
TEST_F(InstalledProgram, FindsItsOwnManual)
{
    const QString found = UserManual::find(
        QFileInfo(program()).absolutePath(), buildDirectory(), cacheValue(QStringLiteral("CMAKE_HOME_DIRECTORY")));
    ASSERT_FALSE(found.isEmpty());
    EXPECT_EQ(QFileInfo(found).canonicalFilePath(),
        QFileInfo(installed(QStringLiteral("share/doc/orvane/index.html"))).canonicalFilePath());
}

TEST_F(InstalledProgram, DesktopEntryIsValid)
{
    const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validate.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed";
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(validate, { installed(QStringLiteral("share/applications/orvane.desktop")) });
    ASSERT_TRUE(check.waitForFinished(30000));
    EXPECT_EQ(check.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(check.exitCode(), 0) << check.readAll().toStdString();
}

// The entry names what was installed: the program, its icon and trace types
// the installed mime XML defines (or the system knows already).
TEST_F(InstalledProgram, DesktopEntryNamesWhatWasInstalled)
{
    const QString entry = readText(installed(QStringLiteral("share/applications/orvane.desktop")));
    const auto value = [&](const QString& key) {
        const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(key), QRegularExpression::MultilineOption);
        return line.match(entry).captured(1);
    };
    const QString exec = value(QStringLiteral("Exec")).section(QLatin1Char(' '), 0, 0);
    EXPECT_TRUE(QFileInfo(installed(QStringLiteral("bin/") + exec)).isExecutable()) << exec.toStdString();
    EXPECT_TRUE(QFileInfo(installed(QStringLiteral("bin/") + value(QStringLiteral("TryExec")))).isExecutable());
    const QString icon = value(QStringLiteral("Icon"));
    EXPECT_TRUE(QFileInfo(installed(QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(icon))).isFile())
        << icon.toStdString();

    const QString mime = readText(installed(QStringLiteral("share/mime/packages/orvane.xml")));
    const QStringList types = value(QStringLiteral("MimeType")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    EXPECT_FALSE(types.isEmpty());
    for (const QString& type : types) {
        if (type.startsWith(QStringLiteral("application/x-"))) {
            EXPECT_TRUE(mime.contains(QStringLiteral("<mime-type type=\"%1\">").arg(type))) << type.toStdString();
        }
    }
}

// The installed program runs the internal server until it is asked to end,
// then ends normally and in time.
TEST_F(InstalledProgram, StartsAndEndsOnTerminate)
{
    QSettings settings(m_home.filePath(QStringLiteral("config/Kalvo/Orvane.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("automaticallyServerParallelism"), false);
    settings.setValue(QStringLiteral("serverParallelism"), 1);
    programtest::markReleaseNotesRead(settings);
    settings.sync();

    m_process.start(program(), { QStringLiteral("--no-dbus") });
    ASSERT_TRUE(m_process.waitForStarted(10000));
    // One progress thread for the boss and one for the worker.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return threadsNamed(m_process.processId(), QStringLiteral("RpcProgress")) == 2; }, 20000));
    ASSERT_EQ(::kill(static_cast<pid_t>(m_process.processId()), SIGTERM), 0);
    ASSERT_TRUE(m_process.waitForFinished(5000));
    EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_process.exitCode(), 0);
    EXPECT_EQ(programtest::withoutPlatformRemarks(m_process.readAllStandardError()), QByteArray());
}

} // namespace
