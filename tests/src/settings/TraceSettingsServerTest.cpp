// The settings of a trace next to the trace on the stand-alone server, with
// a login: saved there, restored when the trace is opened again, and saved
// locally, with a message to the user, when the server refuses the file.

#include "src/shared/PasswordServerFixture.h"

#include "TraceSettingsFixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

using namespace connectiontest;
using namespace tracesettingstest;
namespace fs = std::filesystem;

// One opening of the trace: its server copy, its settings and what the user
// was told.
class OpenedTrace {
public:
    OpenedTrace(TraceSettingsWorld& world, TraceSession& session, const QString& tracePath, const QString& basePath)
        : m_server([&session](TransactionManager* manager) { session.registerTransactionManager(manager); })
        , m_context(sampleContext(QStringLiteral("server-trace")))
        , settings(world.make())
    {
        m_server.setBasePath(basePath);
        settings->setMessagePresenter([this](const QString& text) { messages << text; });
        settings->initialize({ &m_context, tracePath, &m_server }, false);
    }

    // The view's opening: the storage test, then the load.
    bool open()
    {
        QSignalSpy finished(&m_server, &FileBasedSettings::testStorageLocationFinished);
        m_server.testStorageLocation();
        if (!spinUntil([&] { return finished.count() > 0; }))
            return false;
        settings->load();
        return true;
    }

    // Saves and waits for the result.
    std::optional<TraceSettings::SaveState> save()
    {
        QSignalSpy saved(settings.get(), &TraceSettings::saved);
        settings->save();
        if (!spinUntil([&] { return saved.count() > 0; }))
            return std::nullopt;
        return saved.front().front().value<TraceSettings::SaveState>();
    }

private:
    FileBasedSettings m_server;
    ContextData m_context;

public:
    std::unique_ptr<TraceSettings> settings;
    QStringList messages;
};

class TraceSettingsServerTest : public LoggedInServerTest {
protected:
    void TearDown() override { fs::remove(fs::path(s_archive).replace_extension(".osettings")); }

    QString tracePath() const { return QString::fromStdString(s_archive.string()); }
    QString basePath() const { return FileBasedSettings::basePathOf(tracePath()); }

    TraceSettingsWorld m_world;
};

TEST_F(TraceSettingsServerTest, SavedNextToTheTraceAndRestoredOnReopening)
{
    {
        OpenedTrace first(m_world, m_session, tracePath(), basePath());
        ASSERT_TRUE(first.open());
        // No file anywhere: the defaults, and the next save goes to the server.
        EXPECT_EQ(first.settings->saveLocation(), TraceSettings::LocalDefaultFile);
        first.settings->general().setSourceCodeLocation(QStringLiteral("/on the server"));
        first.settings->stateAppearance().setGroupColor(
            QStringLiteral("Default"), QStringLiteral("Application"), { QColor(Qt::darkGreen), {}, false });
        EXPECT_EQ(first.save(), TraceSettings::Success);
        EXPECT_EQ(first.settings->saveLocation(), TraceSettings::ServerFile);
        EXPECT_TRUE(first.messages.isEmpty());
        EXPECT_TRUE(fs::exists(fs::path(s_archive).replace_extension(".osettings")));
        EXPECT_TRUE(TraceSettings::localPreferenceFiles().isEmpty());
    }
    OpenedTrace reopened(m_world, m_session, tracePath(), basePath());
    ASSERT_TRUE(reopened.open());
    EXPECT_EQ(reopened.settings->saveLocation(), TraceSettings::ServerFile);
    EXPECT_FALSE(reopened.settings->error()->isActive());
    EXPECT_EQ(reopened.settings->general().sourceCodeLocation(), QStringLiteral("/on the server"));
    EXPECT_EQ(
        reopened.settings->stateAppearance().groupEntry("Default", "Application").fillBrush, QColor(Qt::darkGreen));
    EXPECT_FALSE(reopened.settings->hasUnsavedChanges());
}

TEST_F(TraceSettingsServerTest, ARefusedUploadIsSavedLocallyAndTheUserIsTold)
{
    // The trace's folder takes no file: a regular file stands where the
    // folder of the settings file would be.
    const QString unwritable = tracePath() + QStringLiteral("/below");
    {
        OpenedTrace first(m_world, m_session, tracePath(), unwritable);
        ASSERT_TRUE(first.open());
        first.settings->general().setSourceCodeLocation(QStringLiteral("/kept locally"));
        EXPECT_EQ(first.save(), TraceSettings::Success);
        ASSERT_EQ(first.messages.size(), 1);
        EXPECT_TRUE(first.messages.front().contains("\"" + tracePath() + "\" due to missing write permissions."));
        EXPECT_TRUE(first.messages.front().contains("\"Preferences->Saving->Locally stored preferences\""));
        EXPECT_EQ(first.settings->saveLocation(), TraceSettings::LocalTraceFile);
        EXPECT_FALSE(first.settings->isBusy());
        ASSERT_EQ(TraceSettings::localPreferenceFiles().size(), 1);
        EXPECT_EQ(TraceSettings::localPreferenceFiles().front().filePath(), first.settings->localTraceFile());

        // The next save is not blocked by the lost upload.
        first.settings->general().setSourceCodeLocation(QStringLiteral("/kept again"));
        EXPECT_EQ(first.save(), TraceSettings::Success);
    }
    // The local copy wins over the server's on reopening.
    OpenedTrace reopened(m_world, m_session, tracePath(), basePath());
    ASSERT_TRUE(reopened.open());
    EXPECT_EQ(reopened.settings->saveLocation(), TraceSettings::LocalTraceFile);
    EXPECT_EQ(reopened.settings->general().sourceCodeLocation(), QStringLiteral("/kept again"));
}

TEST_F(TraceSettingsServerTest, ASaveDuringAnUploadIsRefused)
{
    OpenedTrace opened(m_world, m_session, tracePath(), basePath());
    ASSERT_TRUE(opened.open());
    QSignalSpy saved(opened.settings.get(), &TraceSettings::saved);
    opened.settings->save();
    EXPECT_TRUE(opened.settings->isBusy());
    opened.settings->save();
    ASSERT_TRUE(spinUntil([&] { return saved.count() > 0; }));
    EXPECT_EQ(saved.count(), 1);
    EXPECT_FALSE(opened.settings->isBusy());
}

} // namespace
