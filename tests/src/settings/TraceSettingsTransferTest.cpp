// Export and import of a trace's preferences through files the user picks:
// the round trip, the file name's extension, refused files that change
// nothing, the list forms, and the import's category tree.

#include "TraceSettingsFixture.h"

#include "settings/SettingsSelectionTreeWidget.h"
#include "settings/TraceSettingsError.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

namespace {

using namespace tracesettingstest;

class TraceSettingsTransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_settings = m_world.make();
        m_settings->initialize({ &m_context, QStringLiteral("/data/app.otf2"), nullptr }, true);
        m_settings->setMessagePresenter([this](const QString& text) { m_messages.append(text); });
        PreferenceDialogs dialogs;
        dialogs.saveFileName = [this](QWidget*, const QString&, const QString&, const QString&) { return m_answer; };
        dialogs.openFileName = [this](QWidget*, const QString&, const QString&, const QString&) { return m_answer; };
        dialogs.confirmOverwrite = [this](QWidget*, const QString& path) {
            m_overwriteAsked.append(path);
            return m_replace;
        };
        dialogs.chooseCategories = [this](QWidget*, const QList<BaseSettings*>& offered) {
            for (const BaseSettings* settings : offered)
                m_offered.append(settings->storageName());
            return m_chosen;
        };
        m_settings->setPreferenceDialogs(std::move(dialogs));
        m_settings->registerDisplay(&m_display);
    }

    QString file(const QString& name) const
    {
        return QString::fromStdString((m_dir.path() / name.toStdString()).string());
    }
    QString generalName() const { return m_settings->general().storageName(); }
    QString displayName() const { return m_display.settings()->storageName(); }
    void setValues(const TimeRange& zoom, int rows)
    {
        m_settings->general().setZoom(zoom);
        m_display.settings()->rows.setValue(rows);
    }

    TraceSettingsWorld m_world;
    ContextData m_context = sampleContext();
    std::unique_ptr<TraceSettings> m_settings;
    SampleDisplay m_display { QStringLiteral("Timeline") };
    testsupport::TempDir m_dir;
    QString m_answer;
    bool m_replace = false;
    QStringList m_chosen;
    QStringList m_offered;
    QStringList m_overwriteAsked;
    QStringList m_messages;
};

TEST_F(TraceSettingsTransferTest, ExportedPreferencesComeBackOnImport)
{
    setValues({ 1.0, 2.0 }, 5);
    m_answer = file("prefs");
    m_settings->exportPreferences(nullptr);
    ASSERT_TRUE(QFile::exists(file("prefs.osettings")));
    EXPECT_EQ(m_world.application.lastFileOpenDirectory(), QDir(file({})).absolutePath());

    setValues({ 3.0, 4.0 }, 7);
    QSignalSpy finished(m_settings.get(), &TraceSettings::importFinished);
    m_answer = file("prefs.osettings");
    m_chosen = QStringList { generalName(), displayName() };
    m_settings->importPreferences(nullptr, {});
    EXPECT_TRUE(m_offered.contains(generalName()));
    EXPECT_TRUE(m_offered.contains(displayName()));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(m_settings->general().zoom(), (TimeRange { 1.0, 2.0 }));
    EXPECT_EQ(m_display.settings()->rows.value(), 5);
    EXPECT_TRUE(m_messages.isEmpty());
    EXPECT_FALSE(m_settings->error()->isActive());
}

// Only the chosen categories are taken; a given list asks nothing.
TEST_F(TraceSettingsTransferTest, ImportTakesOnlyTheChosenCategories)
{
    setValues({ 1.0, 2.0 }, 5);
    m_answer = file("prefs.osettings");
    m_settings->exportPreferences(nullptr);
    setValues({ 3.0, 4.0 }, 7);

    m_settings->importPreferences(nullptr, { displayName() });
    EXPECT_TRUE(m_offered.isEmpty());
    EXPECT_EQ(m_display.settings()->rows.value(), 5);
    EXPECT_EQ(m_settings->general().zoom(), (TimeRange { 3.0, 4.0 }));
}

TEST_F(TraceSettingsTransferTest, CancelledQuestionsChangeNothing)
{
    setValues({ 1.0, 2.0 }, 5);
    m_answer = file("prefs.osettings");
    m_settings->exportPreferences(nullptr);
    setValues({ 3.0, 4.0 }, 7);
    QSignalSpy finished(m_settings.get(), &TraceSettings::importFinished);

    m_chosen.clear(); // the category tree cancelled
    m_settings->importPreferences(nullptr, {});
    m_answer.clear(); // the file dialog cancelled
    m_settings->importPreferences(nullptr, {});
    m_settings->exportPreferences(nullptr);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(m_settings->general().zoom(), (TimeRange { 3.0, 4.0 }));
    EXPECT_TRUE(m_messages.isEmpty());
}

// A file that is missing, no preference file, cut short or too large is
// refused with a message; the settings stay as they are.
TEST_F(TraceSettingsTransferTest, RefusedImportFilesChangeNothing)
{
    m_answer = file("good.osettings");
    setValues({ 1.0, 2.0 }, 5);
    m_settings->exportPreferences(nullptr);
    QFile good(file("good.osettings"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    good.close();
    setValues({ 3.0, 4.0 }, 7);

    struct Row {
        const char* name;
        QByteArray content;
        bool create;
    };
    const std::vector<Row> rows {
        { "missing.osettings", {}, false },
        { "foreign.osettings", "just some text, no preferences\n", true },
        { "empty.osettings", {}, true },
        { "truncated.osettings", bytes.left(bytes.size() / 2), true },
        { "large.osettings", QByteArray(SettingsFile::maximumSize + 1, 'x'), true },
    };
    QSignalSpy finished(m_settings.get(), &TraceSettings::importFinished);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_messages.clear();
        m_settings->error()->clear();
        m_answer = file(row.name);
        if (row.create) {
            QFile target(m_answer);
            ASSERT_TRUE(target.open(QIODevice::WriteOnly));
            target.write(row.content);
        }
        m_chosen = QStringList { generalName(), displayName() };
        m_settings->importPreferences(nullptr, {});
        ASSERT_EQ(m_messages.size(), 1);
        EXPECT_TRUE(m_messages.front().startsWith(QStringLiteral("Cannot import preferences file.")))
            << m_messages.front().toStdString();
        EXPECT_EQ(m_settings->error()->code(), TraceSettingsError::ImportSettings);
        EXPECT_EQ(m_settings->general().zoom(), (TimeRange { 3.0, 4.0 }));
        EXPECT_EQ(m_display.settings()->rows.value(), 7);
        EXPECT_TRUE(m_offered.isEmpty());
    }
    EXPECT_EQ(finished.count(), 0);
}

// The extension is added unless present in any case; a file the user did
// not name is replaced only when confirmed.
TEST_F(TraceSettingsTransferTest, ExportCompletesTheNameAndAsksBeforeReplacing)
{
    struct Row {
        const char* answer;
        const char* written;
    };
    for (const Row& row : { Row { "plain", "plain.osettings" }, Row { "upper.OSETTINGS", "upper.OSETTINGS" },
             Row { "dotted.name", "dotted.name.osettings" } }) {
        m_answer = file(row.answer);
        m_settings->exportPreferences(nullptr);
        EXPECT_TRUE(QFile::exists(file(row.written))) << row.answer;
    }
    EXPECT_TRUE(m_overwriteAsked.isEmpty());

    m_answer = file("plain");
    QFile existing(file("plain.osettings"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep me");
    existing.close();
    m_replace = false;
    m_settings->exportPreferences(nullptr);
    EXPECT_EQ(m_overwriteAsked, QStringList { file("plain.osettings") });
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("keep me"));
    existing.close();

    m_replace = true;
    m_settings->exportPreferences(nullptr);
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_FALSE(mapOf(existing.readAll()).isEmpty());
}

TEST_F(TraceSettingsTransferTest, FailedExportIsReportedAndLeavesNoFile)
{
    QSignalSpy saved(m_settings.get(), &TraceSettings::saved);
    m_answer = file("missing-folder/prefs.osettings");
    m_settings->exportPreferences(nullptr);
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved.front().front().value<TraceSettings::SaveState>(), TraceSettings::Failure);
    EXPECT_EQ(m_settings->error()->code(), TraceSettingsError::ExportCurrentSettings);
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages.front().startsWith(QStringLiteral("Cannot export preference.")));
    EXPECT_FALSE(QFile::exists(m_answer));
}

// The list form writes the listed categories only and keeps the saving
// behaviours; an empty list asks nothing.
TEST_F(TraceSettingsTransferTest, ListExportWritesOnlyTheListed)
{
    m_settings->setSaveBehavior(generalName(), TraceSettings::Keep);
    const int layoutBehavior = m_settings->saveBehavior(&m_settings->layout());
    m_answer = file("none.osettings");
    m_settings->exportPreferences(nullptr, {});
    EXPECT_FALSE(QFile::exists(m_answer));

    m_answer = file("general.osettings");
    m_settings->exportPreferences(nullptr, { generalName() });
    QFile written(m_answer);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QVariantHash map = mapOf(written.readAll());
    const QVariantHash categories = map.value(QStringLiteral("settings")).toHash();
    EXPECT_TRUE(categories.contains(generalName()));
    EXPECT_FALSE(categories.contains(m_settings->layout().storageName()));
    EXPECT_TRUE(map.value(QStringLiteral("displaysettings")).toHash().isEmpty());
    EXPECT_EQ(m_settings->saveBehavior(&m_settings->general()), TraceSettings::Keep);
    EXPECT_EQ(m_settings->saveBehavior(&m_settings->layout()), layoutBehavior);
}

// The layout and the display categories are imported together.
TEST_F(TraceSettingsTransferTest, CategoryTreeKeepsLayoutAndDisplaysTogether)
{
    QMap<int, QString> titles;
    const QMap<int, TraceSettings::SaveBehaviorEntry> behaviors = TraceSettings::defaultSaveBehaviors();
    for (auto it = behaviors.cbegin(); it != behaviors.cend(); ++it)
        titles.insert(it.key(), it->title);
    SettingsSelectionTreeWidget tree(m_settings->availableSettings(), titles);
    ASSERT_NE(tree.layoutItem(), nullptr);
    ASSERT_NE(tree.displaysGroupItem(), nullptr);
    EXPECT_EQ(tree.displaysGroupItem()->text(0), QStringLiteral("Displays"));
    QStringList everything = tree.checkedStorageNames();
    EXPECT_TRUE(everything.contains(displayName()));
    EXPECT_TRUE(everything.contains(generalName()));
    EXPECT_EQ(everything.removeDuplicates(), 0);

    tree.layoutItem()->setCheckState(0, Qt::Unchecked);
    const QStringList withoutLayout = tree.checkedStorageNames();
    EXPECT_FALSE(withoutLayout.contains(displayName()));
    EXPECT_FALSE(withoutLayout.contains(m_settings->layout().storageName()));
    EXPECT_TRUE(withoutLayout.contains(generalName()));

    QTreeWidgetItem* display = nullptr;
    for (QTreeWidgetItemIterator it(&tree); *it; ++it) {
        if ((*it)->data(0, SettingsSelectionTreeWidget::storageNameRole).toString() == displayName())
            display = *it;
    }
    ASSERT_NE(display, nullptr);
    display->setCheckState(0, Qt::Checked);
    EXPECT_EQ(tree.layoutItem()->checkState(0), Qt::Checked);
}

} // namespace
