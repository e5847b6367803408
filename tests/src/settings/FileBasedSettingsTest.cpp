// The settings file next to a trace, against the stand-alone server over
// loopback with a login: the storage test, the upload and its failures, and
// that every started test and upload comes to an end.

#include "src/shared/PasswordServerFixture.h"

#include "settings/FileBasedSettings.h"
#include "settings/SettingsFile.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

using namespace connectiontest;
namespace fs = std::filesystem;

QString qPath(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

QByteArray contentsOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return QByteArray::fromStdString(bytes);
}

TEST(FileBasedSettingsNameTest, BasePathOfATrace)
{
    const struct {
        QString trace;
        QString base;
    } rows[] = {
        { "/data/run/app.otf2", "/data/run/app" },
        { "/data/run.json.gz", "/data/run" },
        { "/data/RUN.JSON.GZ", "/data/RUN" },
        { "/data/set.3/trace", "/data/set.3/trace" },
        { "C:\\data.d\\trace", "C:\\data.d\\trace" },
        { "C:\\data\\trace.otf", "C:\\data\\trace" },
        { "trace", "trace" },
    };
    for (const auto& row : rows)
        EXPECT_EQ(FileBasedSettings::basePathOf(row.trace), row.base) << row.trace.toStdString();
}

class FileBasedSettingsTest : public LoggedInServerTest {
protected:
    void SetUp() override
    {
        LoggedInServerTest::SetUp();
        m_base = qPath(fs::path(s_archive).replace_extension());
    }
    void TearDown() override { fs::remove(fs::path(s_archive).replace_extension(".osettings")); }

    std::unique_ptr<FileBasedSettings> connected()
    {
        auto settings = std::make_unique<FileBasedSettings>(
            [this](TransactionManager* manager) { m_session.registerTransactionManager(manager); });
        settings->setBasePath(m_base);
        return settings;
    }

    // Runs a storage test to its end.
    static void test(FileBasedSettings& settings)
    {
        QSignalSpy finished(&settings, &FileBasedSettings::testStorageLocationFinished);
        settings.testStorageLocation();
        EXPECT_TRUE(settings.testing());
        ASSERT_TRUE(spinUntil([&] { return finished.count() > 0; }));
        EXPECT_EQ(finished.count(), 1);
        EXPECT_FALSE(settings.testing());
        EXPECT_TRUE(settings.tested());
    }

    // Uploads and returns the result.
    static bool save(FileBasedSettings& settings)
    {
        QSignalSpy saved(&settings, &FileBasedSettings::savingFinished);
        settings.save();
        EXPECT_TRUE(spinUntil([&] { return saved.count() > 0; }));
        EXPECT_EQ(saved.count(), 1);
        return saved.count() > 0 && saved.front().front().toBool();
    }

    QString m_base;
};

TEST_F(FileBasedSettingsTest, SavedNextToTheTraceAndReadBack)
{
    const auto settings = connected();
    EXPECT_EQ(settings->settingsFilePath(), m_base + ".osettings");
    settings->setContents("earlier");
    test(*settings);
    EXPECT_FALSE(settings->downloadSucceeded());
    EXPECT_EQ(settings->contents(), "earlier");

    const QByteArray file = encodeSettingsFile({ { "misc", QVariantHash { { "timeMode", 1 } } } });
    settings->setContents(file);
    ASSERT_TRUE(save(*settings));
    EXPECT_EQ(contentsOf(fs::path(s_archive).replace_extension(".osettings")), file);
    EXPECT_FALSE(settings->downloadSucceeded()); // an upload changes no flag

    const auto reopened = connected();
    test(*reopened);
    EXPECT_TRUE(reopened->downloadSucceeded());
    EXPECT_EQ(reopened->contents(), file);
    const DecodeResult decoded = decodeSettingsFile(reopened->contents());
    ASSERT_FALSE(decoded.failed);
    EXPECT_EQ(decoded.values.value("misc").toHash().value("timeMode"), 1);

    // A copy for a cloned trace database keeps the test's results, not the
    // contents.
    const FileBasedSettings copy(nullptr, *reopened);
    EXPECT_EQ(copy.basePath(), m_base);
    EXPECT_TRUE(copy.downloadSucceeded());
    EXPECT_TRUE(copy.tested());
    EXPECT_FALSE(copy.testing());
    EXPECT_TRUE(copy.contents().isEmpty());
}

TEST_F(FileBasedSettingsTest, RefusedUploadReportsFailure)
{
    const auto settings = connected();
    settings->setBasePath(qPath(fs::path(s_archive) / "below"));
    settings->setContents(encodeSettingsFile({}));
    EXPECT_FALSE(save(*settings));
    EXPECT_FALSE(settings->tested());
}

TEST_F(FileBasedSettingsTest, UploadDuringATestIsReported)
{
    const auto settings = connected();
    settings->setContents(encodeSettingsFile({}));
    QSignalSpy finished(settings.get(), &FileBasedSettings::testStorageLocationFinished);
    QSignalSpy saved(settings.get(), &FileBasedSettings::savingFinished);
    settings->testStorageLocation();
    settings->save();
    ASSERT_TRUE(spinUntil([&] { return finished.count() > 0 && saved.count() > 0; }));
    EXPECT_TRUE(saved.front().front().toBool());
    EXPECT_FALSE(settings->uploadPending());
}

TEST_F(FileBasedSettingsTest, OversizedUploadIsRefusedBeforeSending)
{
    const fs::path file = fs::path(s_archive).replace_extension(".osettings");
    TransactionManager* manager = nullptr;
    const auto settings = std::make_unique<FileBasedSettings>([&](TransactionManager* given) {
        manager = given;
        m_session.registerTransactionManager(given);
    });
    settings->setBasePath(m_base);
    const QByteArray oversized(SettingsFile::maximumSize + 1, 'x');
    settings->setContents(oversized);
    QSignalSpy saved(settings.get(), &FileBasedSettings::savingFinished);
    settings->save();
    EXPECT_TRUE(settings->uploadPending());
    EXPECT_TRUE(manager->isIdle()); // nothing was submitted
    EXPECT_EQ(saved.count(), 0); // reported from the event loop, as a reply would be
    ASSERT_TRUE(spinUntil([&] { return saved.count() > 0; }));
    EXPECT_FALSE(saved.front().front().toBool());
    EXPECT_FALSE(settings->uploadPending());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(settings->contents(), oversized);

    // At the limit it goes through.
    settings->setContents(QByteArray(SettingsFile::maximumSize, 'y'));
    EXPECT_TRUE(save(*settings));
    EXPECT_EQ(fs::file_size(file), static_cast<std::uintmax_t>(SettingsFile::maximumSize));
}

TEST_F(FileBasedSettingsTest, EmptyContentsUploadAnEmptyFile)
{
    const fs::path file = fs::path(s_archive).replace_extension(".osettings");
    const auto settings = connected();
    ASSERT_TRUE(save(*settings));
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::file_size(file), 0u);
    const auto reopened = connected();
    reopened->setContents("earlier");
    test(*reopened);
    EXPECT_TRUE(reopened->downloadSucceeded());
    EXPECT_TRUE(reopened->contents().isEmpty());
}

TEST_F(FileBasedSettingsTest, ASecondTestSupersedesTheFirst)
{
    const auto settings = connected();
    QSignalSpy finished(settings.get(), &FileBasedSettings::testStorageLocationFinished);
    settings->testStorageLocation();
    settings->testStorageLocation();
    ASSERT_TRUE(spinUntil([&] { return finished.count() > 0; }));
    // An upload sent afterwards is answered after anything the first test
    // could still have brought.
    EXPECT_TRUE(save(*settings));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(settings->tested());
    EXPECT_FALSE(settings->testing());
}

TEST_F(FileBasedSettingsTest, OversizedServerFileCountsAsUnreadable)
{
    const fs::path big = s_dir->path() / "big.osettings";
    fs::resize_file((std::ofstream(big).close(), big), SettingsFile::maximumSize + 1);
    const auto settings = connected();
    settings->setBasePath(qPath(s_dir->path() / "big"));
    settings->setContents("earlier");
    test(*settings);
    EXPECT_FALSE(settings->downloadSucceeded());
    EXPECT_EQ(settings->contents(), "earlier");
    fs::remove(big);
}

TEST_F(FileBasedSettingsTest, LostUploadsNeverBlockTheNextSave)
{
    // No connection at all: both operations end at once, unsuccessfully.
    FileBasedSettings unconnected(nullptr);
    unconnected.setBasePath(m_base);
    EXPECT_FALSE(save(unconnected));
    test(unconnected);
    EXPECT_FALSE(unconnected.downloadSucceeded());

    // An upload whose transaction is cancelled (the trace session hands the
    // manager a connection again) ends as failed; the next one goes through.
    TransactionManager* manager = nullptr;
    FileBasedSettings settings([&](TransactionManager* given) {
        manager = given;
        m_session.registerTransactionManager(given);
    });
    settings.setBasePath(m_base);
    settings.setContents(encodeSettingsFile({}));
    QSignalSpy saved(&settings, &FileBasedSettings::savingFinished);
    settings.save();
    EXPECT_TRUE(settings.uploadPending());
    m_session.registerTransactionManager(manager);
    ASSERT_EQ(saved.count(), 1);
    EXPECT_FALSE(saved.front().front().toBool());
    EXPECT_FALSE(settings.uploadPending());
    EXPECT_TRUE(save(settings));
}

} // namespace
