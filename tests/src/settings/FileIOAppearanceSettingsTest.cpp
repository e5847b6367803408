#include "settings/FileIOAppearanceSettings.h"

#include "support/SettingsCategoryChecks.h"

#include <QPen>
#include <QRadialGradient>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using WrongTyped = testsupport::WrongTypedRow<FileIOAppearanceSettings>;

const QBrush yellow(QColor(248, 240, 16, 255), Qt::SolidPattern);
const QBrush orange(QColor(255, 192, 0, 255), Qt::SolidPattern);
const QBrush red(Qt::red);
const QBrush green(QColor(0, 200, 0, 120), Qt::Dense3Pattern);

QBrush radial()
{
    QRadialGradient gradient(5, 5, 4);
    gradient.setColorAt(0, QColor(1, 2, 3));
    gradient.setColorAt(0.5, QColor(4, 5, 6, 7));
    gradient.setColorAt(1, QColor(255, 255, 255));
    return QBrush(gradient);
}

// One stored table entry; fill is a brush, or whatever a damaged file holds.
QVariantHash element(const QVariant& name, const QVariant& fill)
{
    return { { "name", name }, { "saveState", QVariantHash { { "fillBrush", fill } } } };
}

TEST(FileIOAppearanceSettings, FreshCategoryColoursByOperationType)
{
    FileIOAppearanceSettings settings;
    EXPECT_EQ(settings.title(), "I/O Events");
    EXPECT_EQ(settings.storageName(), "FileIOAppearance");
    EXPECT_EQ(settings.category(), BaseSettings::Appearance);
    EXPECT_FALSE(settings.isModified());
    EXPECT_EQ(settings.preference(), FileIOAppearanceSettings::OperationType);
    EXPECT_EQ(settings.brushFor("open", true), orange);
    EXPECT_EQ(settings.brushFor("write", false), yellow);
    EXPECT_EQ(settings.defaultColor(), QColor(248, 240, 16));

    const QVariantHash expected {
        { "communicators", QVariantList() },
        { "files", QVariantList() },
        { "types", QVariantList() },
        { "preferences", 2 },
        { "defaults", yellow },
        { "defaultMeta", orange },
        { "defaultData", yellow },
    };
    EXPECT_EQ(settings.saveState(), expected);
    EXPECT_EQ(settings.defaultState(), expected);
}

// Each row: the colouring choice, the name and kind the drawing code passes,
// and the brush the event gets.
TEST(FileIOAppearanceSettings, BrushOfAnEventFollowsTheColouringChoice)
{
    using P = FileIOAppearanceSettings::Preference;
    struct Row {
        P preference;
        const char* name;
        bool isMeta;
        QBrush expected;
    };
    const std::vector<Row> rows {
        { P::Paradigm, "POSIX", false, red },
        { P::Paradigm, "POSIX", true, red },
        { P::Paradigm, "MPI-IO", true, yellow },
        { P::Paradigm, "/data/out.h5", false, yellow }, // a file name is no paradigm
        { P::FileName, "/data/out.h5", true, green },
        { P::FileName, "POSIX", false, yellow },
        { P::OperationType, "read", true, radial() }, // an entry holds for both kinds
        { P::OperationType, "read", false, radial() },
        { P::OperationType, "seek", true, orange },
        { P::OperationType, "seek", false, yellow },
        { P(7), "read", false, radial() },
        { P(7), "POSIX", true, orange },
    };
    FileIOAppearanceSettings settings;
    settings.setParadigmBrush("POSIX", red, false);
    settings.setFileBrush("/data/out.h5", green, false);
    settings.setOperationTypeBrush("read", true, radial(), false);
    for (const Row& row : rows) {
        settings.setPreference(row.preference);
        EXPECT_EQ(settings.brushFor(row.name, row.isMeta), row.expected)
            << row.preference << " " << row.name << " " << row.isMeta;
    }
    EXPECT_EQ(settings.paradigms().size(), 1);
    EXPECT_EQ(settings.files().size(), 1);
    EXPECT_EQ(settings.types().size(), 1);
}

TEST(FileIOAppearanceSettings, OperationTypeSetToItsDefaultLosesItsEntry)
{
    FileIOAppearanceSettings settings;
    settings.setOperationTypeBrush("open", true, red, false);
    EXPECT_EQ(settings.operationTypeBrush("open", true), red);
    settings.setModified(false);

    QSignalSpy changes(&settings, &BaseSettings::change);
    QSignalSpy redraws(&settings, &FileIOAppearanceSettings::allFileIOsChanged);
    settings.setOperationTypeBrush("open", true, orange, true);
    EXPECT_FALSE(settings.types().contains("open"));
    EXPECT_EQ(settings.operationTypeBrush("open", true), orange);
    EXPECT_EQ(settings.operationTypeBrush("open", false), yellow);
    EXPECT_TRUE(settings.isModified());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(redraws.count(), 1);

    // Nothing changes, and still it counts as a change.
    settings.setOperationTypeBrush("open", true, orange, false);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(redraws.count(), 1);

    // The meta default is no default for a data operation.
    settings.setOperationTypeBrush("write", false, orange, false);
    EXPECT_EQ(settings.types().value("write"), FileIOAppearance(orange));
}

// Each row: a change and whether it marks the category modified, emits
// change() and emits allFileIOsChanged.
TEST(FileIOAppearanceSettings, ChangesEmitOnlyWhenTheValueDiffers)
{
    using Change = std::function<void(FileIOAppearanceSettings&)>;
    struct Row {
        const char* what;
        Change change;
        bool modifies;
        bool redraws;
    };
    const std::vector<Row> rows {
        { "same preference", [](auto& s) { s.setPreference(FileIOAppearanceSettings::OperationType); }, false, false },
        { "other preference", [](auto& s) { s.setPreference(FileIOAppearanceSettings::FileName); }, true, false },
        { "same default", [](auto& s) { s.setDefaultBrush(yellow); }, false, false },
        { "other default", [](auto& s) { s.setDefaultBrush(red); }, true, false },
        { "same meta default", [](auto& s) { s.setDefaultMetaBrush(orange); }, false, false },
        { "other meta default", [](auto& s) { s.setDefaultMetaBrush(red); }, true, false },
        { "same data default", [](auto& s) { s.setDefaultDataBrush(yellow); }, false, false },
        { "other data default", [](auto& s) { s.setDefaultDataBrush(red); }, true, false },
        { "paradigm's own brush", [](auto& s) { s.setParadigmBrush("POSIX", green, true); }, false, false },
        { "paradigm's new brush", [](auto& s) { s.setParadigmBrush("POSIX", red, true); }, true, true },
        { "new paradigm at the default", [](auto& s) { s.setParadigmBrush("MPI-IO", yellow, true); }, true, true },
        { "file's own brush", [](auto& s) { s.setFileBrush("a.txt", green, true); }, false, false },
        { "file's new brush, quietly", [](auto& s) { s.setFileBrush("a.txt", red, false); }, true, false },
        { "new file", [](auto& s) { s.setFileBrush("b.txt", green, true); }, true, true },
    };
    for (const Row& row : rows) {
        FileIOAppearanceSettings settings;
        settings.setParadigmBrush("POSIX", green, false);
        settings.setFileBrush("a.txt", green, false);
        settings.setModified(false);
        QSignalSpy changes(&settings, &BaseSettings::change);
        QSignalSpy redraws(&settings, &FileIOAppearanceSettings::allFileIOsChanged);
        row.change(settings);
        EXPECT_EQ(settings.isModified(), row.modifies) << row.what;
        EXPECT_EQ(changes.count(), row.modifies ? 1 : 0) << row.what;
        EXPECT_EQ(redraws.count(), row.redraws ? 1 : 0) << row.what;
    }
}

// Saved in one trace, the colours apply by name in another: through the
// state alone and through the settings file.
TEST(FileIOAppearanceSettings, SavedStateRoundTrips)
{
    FileIOAppearanceSettings edited;
    edited.setParadigmBrush("POSIX", radial(), false);
    edited.setParadigmBrush("HDF5", yellow, false);
    edited.setFileBrush("/scratch/run 1/out.h5", green, false);
    edited.setFileBrush("../elsewhere", red, false);
    edited.setOperationTypeBrush("read", false, QBrush(QColor(3, 4, 5), Qt::DiagCrossPattern), false);
    edited.setOperationTypeBrush("open", true, red, false);
    edited.setPreference(FileIOAppearanceSettings::FileName);
    edited.setDefaultBrush(green);
    edited.setDefaultMetaBrush(radial());
    edited.setDefaultDataBrush(QBrush(Qt::blue));

    const QVariantHash state = edited.saveState();
    // The paradigm table under its old name, each list in name order.
    EXPECT_EQ(
        state.value("communicators").toList(), (QVariantList { element("HDF5", yellow), element("POSIX", radial()) }));
    EXPECT_EQ(state.value("files").toList().first(), element("../elsewhere", red));

    for (const testsupport::SavedState& row : testsupport::savedStates(edited)) {
        FileIOAppearanceSettings restored;
        restored.setParadigmBrush("POSIX", red, false);
        restored.clear();
        restored.setModified(false);
        QSignalSpy changes(&restored, &BaseSettings::change);
        restored.restoreState(row.state);

        EXPECT_EQ(restored.paradigms(), edited.paradigms()) << row.via;
        EXPECT_EQ(restored.files(), edited.files()) << row.via;
        EXPECT_EQ(restored.types(), edited.types()) << row.via;
        EXPECT_EQ(restored.preference(), FileIOAppearanceSettings::FileName) << row.via;
        EXPECT_EQ(restored.defaultColor(), green.color()) << row.via;
        EXPECT_EQ(restored.defaultMetaBrush(), radial()) << row.via;
        EXPECT_EQ(restored.defaultDataBrush(), QBrush(Qt::blue)) << row.via;
        EXPECT_EQ(restored.brushFor("/scratch/run 1/out.h5", false), green) << row.via;
        EXPECT_EQ(restored.saveState(), state) << row.via;
        EXPECT_EQ(changes.count(), 0) << row.via;
        EXPECT_FALSE(restored.isModified()) << row.via;
    }
}

TEST(FileIOAppearanceSettings, RestoreAddsToTheTablesAndEmitsOnce)
{
    FileIOAppearanceSettings settings;
    settings.setFileBrush("kept", red, false);
    settings.setPreference(FileIOAppearanceSettings::FileName);
    QSignalSpy redraws(&settings, &FileIOAppearanceSettings::allFileIOsChanged);

    settings.restoreState({});
    EXPECT_EQ(redraws.count(), 1);
    // No choice in the state: back to operation types.
    EXPECT_EQ(settings.preference(), FileIOAppearanceSettings::OperationType);

    settings.restoreState({
        { "files",
            QVariantList {
                element("new", green),
                QVariantHash { { "name", "no brush" }, { "saveState", QVariantHash() } },
                QVariantHash { { "name", "no state" } },
                QVariantHash { { "saveState", QVariantHash { { "fillBrush", red } } } },
            } },
        { "types", QVariantList { element("read", yellow) } },
        { "preferences", 0 },
    });
    EXPECT_EQ(redraws.count(), 2);
    EXPECT_EQ(settings.files().keys(), (QStringList { "kept", "new", "no brush" }));
    EXPECT_EQ(settings.files().value("no brush").fillBrush.style(), Qt::NoBrush);
    // Stored as it comes, also when it is the default of its kind.
    EXPECT_TRUE(settings.types().contains("read"));
    EXPECT_EQ(settings.preference(), FileIOAppearanceSettings::Paradigm);

    settings.clear();
    EXPECT_TRUE(settings.files().isEmpty() && settings.types().isEmpty() && settings.paradigms().isEmpty());
    EXPECT_EQ(settings.preference(), FileIOAppearanceSettings::Paradigm);
}

// Each row: a stored value of the wrong type; it reads as what it would
// have been without it, with one message.
TEST(FileIOAppearanceSettings, WrongTypedValuesKeepTheirDefaults)
{
    const std::vector<WrongTyped> rows {
        { "choice as text", { { "preferences", "files" } },
            [](const FileIOAppearanceSettings& s) {
                return s.preference() == FileIOAppearanceSettings::OperationType;
            } },
        { "default as pen", { { "defaults", QPen(Qt::red) } },
            [](const FileIOAppearanceSettings& s) { return s.defaultColor() == yellow.color(); } },
        { "meta default as number", { { "defaultMeta", 5 } },
            [](const FileIOAppearanceSettings& s) { return s.defaultMetaBrush() == orange; } },
        { "table as hash", { { "files", QVariantHash { { "name", "a" } } } },
            [](const FileIOAppearanceSettings& s) { return s.files().isEmpty(); } },
        { "element as text", { { "types", QVariantList { "read" } } },
            [](const FileIOAppearanceSettings& s) { return s.types().isEmpty(); } },
        { "item state as list",
            { { "communicators",
                QVariantList { QVariantHash { { "name", "POSIX" }, { "saveState", QVariantList { 1 } } } } } },
            [](const FileIOAppearanceSettings& s) {
                return s.paradigms().value("POSIX").fillBrush.style() == Qt::NoBrush;
            } },
        { "fill as number", { { "communicators", QVariantList { element("POSIX", 42) } } },
            [](const FileIOAppearanceSettings& s) {
                return s.paradigms().value("POSIX").fillBrush.style() == Qt::NoBrush;
            } },
    };
    testsupport::expectWrongTypedValuesRead(rows);
}

TEST(FileIOAppearanceSettings, ColourFromAStoredColourBecomesASolidBrush)
{
    FileIOAppearanceSettings settings;
    settings.restoreState({ { "communicators", QVariantList { element("POSIX", QColor(1, 2, 3)) } } });
    EXPECT_EQ(settings.paradigmBrush("POSIX"), QBrush(QColor(1, 2, 3)));
}

} // namespace
