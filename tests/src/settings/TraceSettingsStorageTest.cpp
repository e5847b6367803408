// Where the settings of a trace are kept: initialisation, the local store,
// loading and saving, and the user's saving behaviours.

#include "TraceSettingsFixture.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace tracesettingstest;

QByteArray behaviorData(qint32 behavior)
{
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    stream.setVersion(SettingsFile::streamVersion);
    stream << behavior;
    return data;
}

void writeBehaviors(QSettings& store, const QList<std::pair<QString, QByteArray>>& entries)
{
    store.beginWriteArray(QStringLiteral("metainformation"));
    for (int i = 0; i < entries.size(); ++i) {
        store.setArrayIndex(i);
        store.setValue(QStringLiteral("name"), entries[i].first);
        store.setValue(QStringLiteral("data"), entries[i].second);
    }
    store.endArray();
    store.sync();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

class TraceSettingsStorageTest : public ::testing::Test {
protected:
    TraceBinding binding() { return { &m_context, QStringLiteral("/data/app.otf2"), nullptr }; }

    TraceSettingsWorld m_world;
    ContextData m_context = sampleContext();
};

TEST_F(TraceSettingsStorageTest, InitializeRunsOnceAndNamesTheLocalFiles)
{
    const auto settings = m_world.make();
    settings->initialize(binding(), false);
    EXPECT_TRUE(settings->isInitialized());
    EXPECT_FALSE(settings->error()->isActive());
    EXPECT_EQ(settings->saveLocation(), TraceSettings::NoLocation);
    EXPECT_TRUE(settings->displays().isEmpty());
    EXPECT_EQ(settings->localTraceFile(), TraceSettings::localPreferenceDirectory() + "trace-1.osettings");
    EXPECT_EQ(settings->localDefaultBase(), TraceSettings::localPreferenceDirectory() + "default");
    EXPECT_TRUE(QFileInfo(TraceSettings::localPreferenceDirectory()).isDir());
    const qsizetype categories = settings->saveBehaviors().size();
    EXPECT_EQ(categories, 16);

    ContextData other = sampleContext(QStringLiteral("trace-2"));
    settings->initialize({ &other, QStringLiteral("/other"), nullptr }, false);
    EXPECT_EQ(settings->saveBehaviors().size(), categories);
    EXPECT_EQ(settings->trace().context, &m_context);
}

TEST_F(TraceSettingsStorageTest, TraceIdsNeverLeaveTheStore)
{
    const struct {
        QString traceId;
        bool readable;
    } rows[] = {
        { QStringLiteral("../../escape"), false },
        { QString(), false },
    };
    for (const auto& row : rows) {
        ContextData context = sampleContext(row.traceId);
        const auto settings = m_world.make();
        settings->initialize({ &context, QString(), nullptr }, true);
        const QString file = settings->localTraceFile();
        if (row.traceId.isEmpty()) {
            EXPECT_TRUE(file.isEmpty());
            const auto access = settings->storageAccess(TraceSettings::LocalTraceFile);
            EXPECT_FALSE(access.readable || access.writable);
        } else {
            EXPECT_EQ(QFileInfo(file).absolutePath() + "/", TraceSettings::localPreferenceDirectory());
        }
    }
}

TEST_F(TraceSettingsStorageTest, SavingBehaviorsComeFromTheApplicationOrTheLocalStore)
{
    {
        QSettings global(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kalvo"),
            QStringLiteral("Orvane_TraceSettings_GlobalStorage"));
        writeBehaviors(global,
            { { QStringLiteral("misc"), behaviorData(TraceSettings::Keep) },
                { QString(), behaviorData(TraceSettings::Keep) },
                { QStringLiteral("CounterAppearance"), QByteArray() } });
    }
    auto settings = m_world.make();
    settings->initialize(binding(), true);
    EXPECT_EQ(settings->saveBehavior(&settings->general()), TraceSettings::Keep);
    EXPECT_EQ(settings->saveBehavior(&settings->counters()), TraceSettings::Save);

    // The application's own list, once it has elements, wins.
    writeBehaviors(m_world.application.settings(), { { QStringLiteral("CounterAppearance"), behaviorData(2) } });
    settings = m_world.make();
    settings->initialize(binding(), true);
    EXPECT_EQ(settings->saveBehavior(&settings->general()), TraceSettings::Save);
    EXPECT_EQ(settings->saveBehavior(&settings->counters()), TraceSettings::Keep);
}

TEST_F(TraceSettingsStorageTest, UserDefaultsReachNewDisplaysUnlessNotLoaded)
{
    const QVariantHash defaults {
        { "displaysettings",
            QVariantHash { { "7",
                QVariantHash {
                    { "storageName", "display::Timeline" }, { "data", QVariantHash { { "rows", 31 } } } } } } },
        { "settings", QVariantHash { { "misc", QVariantHash { { "sourceCodeLocation", "/default" } } } } },
    };
    ASSERT_TRUE(
        writeFile(TraceSettings::localPreferenceDirectory() + "default.osettings", encodeSettingsFile(defaults)));
    for (const bool noLoad : { false, true }) {
        const auto settings = m_world.make();
        settings->initialize(binding(), noLoad);
        EXPECT_TRUE(settings->displays().isEmpty());
        SampleDisplay opened(QStringLiteral("Timeline"));
        settings->restoreDisplay(&opened);
        EXPECT_EQ(opened.settings()->rows.value(), noLoad ? 12 : 31) << noLoad;
        // A trace file without "misc" falls back to the user's default.
        settings->applyVariantMap(encodeSettingsFile({ { "settings", QVariantHash() } }));
        EXPECT_EQ(settings->general().sourceCodeLocation(), noLoad ? QString() : QStringLiteral("/default"));
    }
}

TEST_F(TraceSettingsStorageTest, LoadingFromNowhereFailsAndKeepsTheFlags)
{
    const auto settings = m_world.make();
    settings->initialize(binding(), true);
    settings->general().setSourceCodeLocation(QStringLiteral("/x"));
    settings->load();
    EXPECT_TRUE(settings->error()->isActive());
    EXPECT_EQ(settings->error()->code(), TraceSettingsError::SourceNotReadable);
    EXPECT_EQ(settings->error()->message(), QStringLiteral("void TraceSettings::load()"));
    EXPECT_TRUE(settings->hasUnsavedChanges());
}

TEST_F(TraceSettingsStorageTest, SavedLocallyAndLoadedBack)
{
    auto settings = m_world.make();
    settings->initialize(binding(), false);
    settings->setSaveLocation(TraceSettings::LocalTraceFile);
    settings->general().setSourceCodeLocation(QStringLiteral("/kept"));
    QSignalSpy saved(settings.get(), &TraceSettings::saved);
    settings->save();
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved.front().front().value<TraceSettings::SaveState>(), TraceSettings::Success);
    EXPECT_FALSE(settings->isBusy());

    settings = m_world.make();
    settings->initialize(binding(), false);
    settings->setSaveLocation(TraceSettings::LocalTraceFile);
    settings->load();
    EXPECT_FALSE(settings->error()->isActive());
    EXPECT_EQ(settings->general().sourceCodeLocation(), QStringLiteral("/kept"));
    EXPECT_FALSE(settings->hasUnsavedChanges());
    EXPECT_EQ(TraceSettings::localPreferenceFiles().size(), 1);
}

TEST_F(TraceSettingsStorageTest, AFailedLocalSaveReportsFailure)
{
    const auto settings = m_world.make();
    settings->initialize(binding(), false);
    settings->setSaveLocation(TraceSettings::LocalTraceFile);
    // A directory in the file's place cannot be replaced by a file.
    ASSERT_TRUE(QDir().mkpath(settings->localTraceFile()));
    QSignalSpy saved(settings.get(), &TraceSettings::saved);
    settings->general().setSourceCodeLocation(QStringLiteral("/lost"));
    settings->save();
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved.front().front().value<TraceSettings::SaveState>(), TraceSettings::Failure);
    EXPECT_EQ(settings->error()->code(), TraceSettingsError::WritingSettingsLocally);
    EXPECT_EQ(settings->error()->message(), QStringLiteral("void TraceSettings::save()"));
    EXPECT_FALSE(settings->isBusy());
}

TEST_F(TraceSettingsStorageTest, AFileThatDoesNotDecodeLoadsTheDefaults)
{
    const auto settings = m_world.make();
    settings->initialize(binding(), false);
    ASSERT_TRUE(writeFile(settings->localTraceFile(), "not a settings file"));
    settings->general().setSourceCodeLocation(QStringLiteral("/x"));
    settings->setSaveLocation(TraceSettings::LocalTraceFile);
    settings->load();
    EXPECT_TRUE(settings->error()->isActive());
    EXPECT_TRUE(settings->general().sourceCodeLocation().isEmpty());
    EXPECT_FALSE(settings->hasUnsavedChanges());
}

TEST_F(TraceSettingsStorageTest, LocalPreferenceFilesAreTheSettingsFilesOfTheFolder)
{
    const QString folder = TraceSettings::localPreferenceDirectory();
    EXPECT_TRUE(TraceSettings::localPreferenceFiles().isEmpty());
    for (const char* name : { "b.osettings", "a.osettings", "notes.txt", "upper.OSETTINGS" })
        ASSERT_TRUE(writeFile(folder + name, "x"));
    ASSERT_TRUE(QDir().mkpath(folder + "sub.osettings"));
    QStringList names;
    for (const QFileInfo& info : TraceSettings::localPreferenceFiles())
        names << info.fileName();
    EXPECT_EQ(names, (QStringList { "a.osettings", "b.osettings" }));
}

TEST_F(TraceSettingsStorageTest, LoadingTheDefaultsEndsWithImportFinished)
{
    const auto settings = m_world.make();
    settings->initialize(binding(), false);
    settings->general().setSourceCodeLocation(QStringLiteral("/x"));
    QSignalSpy finished(settings.get(), &TraceSettings::importFinished);
    settings->loadDefault();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(settings->general().sourceCodeLocation().isEmpty());
}

} // namespace
