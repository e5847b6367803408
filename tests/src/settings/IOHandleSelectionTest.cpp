// I/O handles chosen by the path or the attributes of their files, the
// stored form of chosen attributes and its cleaning against a trace, and the
// walk over parent handles that gives a handle without a file its file.

#include "settings/IOHandleSelection.h"
#include "settings/IOHandleFiles.h"

#include "IOContextFixture.h"
#include "support/MessageLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace iocontext;
using testsupport::MessageLog;

CompressedSet<int> ids(std::vector<int> values)
{
    return CompressedSet<int>::fromValues(std::move(values));
}

struct NameRow {
    std::string name;
    QStringList fileNames;
    CompressedSet<int> expected;
};

TEST(IOHandleSelection, HandlesByFileName)
{
    const ContextData c = context();
    const std::vector<NameRow> rows {
        { "no names", {}, {} },
        { "unknown name", { "/nowhere" }, {} },
        { "names are exact", { "/DATA/A.TXT", "a.txt" }, {} },
        { "two handles on one file", { "/data/a.txt" }, ids({ A, A2 }) },
        { "a name twice", { "/data/b.txt", "/data/b.txt" }, ids({ B }) },
        { "a handle without a file takes its parent's", { "/tmp/c.log" }, ids({ C, Child }) },
        { "empty name: no file, or a missing one", { "" }, ids({ Stdout, Ghost }) },
        { "several", { "/data/b.txt", "/data/a.txt" }, ids({ A, A2, B }) },
    };
    for (const NameRow& row : rows)
        EXPECT_EQ(handleIdsFromFileNames(row.fileNames, c), row.expected) << row.name;
}

struct AttributeRow {
    std::string name;
    QVariantList stored;
    CompressedSet<int> expected;
};

TEST(IOHandleSelection, HandlesByFileAttribute)
{
    ContextData c = context();
    // A value id without a text: chosen by the empty name only.
    c.ioFiles[11].attributes.append({ 1, 555 });
    const std::vector<AttributeRow> rows {
        { "nothing chosen", {}, {} },
        { "one value", { attributeEntry("mode", 1, { { "read", 100 } }) }, ids({ A, A2 }) },
        { "two values", { attributeEntry("mode", 1, { { "read", 100 }, { "write", 101 } }) }, ids({ A, A2, B }) },
        { "attribute id under another name", { attributeEntry("size", 1, { { "read", 100 } }) }, {} },
        { "value id under another text", { attributeEntry("mode", 1, { { "read", 101 } }) }, {} },
        { "value id without a text, named", { attributeEntry("mode", 1, { { "x", 555 } }) }, {} },
        { "value id without a text, empty name", { attributeEntry("mode", 1, { { "", 555 } }) }, ids({ B }) },
        { "not a text attribute", { attributeEntry("owner", 2, { { "read", 100 } }) }, {} },
        { "an entry that is no hash is skipped", { 7, attributeEntry("mode", 1, { { "write", 101 } }) }, ids({ B }) },
    };
    for (const AttributeRow& row : rows) {
        const AttributeNameIds chosen = attributeNameIdsFromVariant(row.stored);
        EXPECT_EQ(handleIdsFromFileAttributes(chosen, c), row.expected) << row.name;
    }
}

TEST(IOHandleSelection, HandleOnAMissingFileIsReportedEvenWithNothingChosen)
{
    const ContextData c = context();
    const MessageLog log;
    EXPECT_TRUE(handleIdsFromFileAttributes({}, c).isEmpty());
    EXPECT_EQ(log.lines(), QStringList { "Handle 6 parent file 99 is not in context!" });
}

TEST(IOHandleSelection, AttributesSurviveTheirStoredForm)
{
    AttributeNameIds chosen;
    chosen.insert("mode", { 1, { { "read", 100 }, { "Undefined", -1 } } });
    chosen.insert("owner", { -1, {} });
    const QVariant stored = attributeNameIdsToVariant(chosen);
    EXPECT_EQ(attributeNameIdsFromVariant(stored), chosen);
    // Sorted by name, whatever the hash order.
    EXPECT_EQ(stored.toList().first().toHash().value("AttributeName"), "mode");
    EXPECT_EQ(stored.toList().last().toHash().value("AttributeName"), "owner");
}

struct CleaningRow {
    std::string name;
    AttributeNameIds stored;
    AttributeNameIds expected;
    bool conflict;
};

TEST(IOHandleSelection, ChosenAttributesAreMatchedAgainByName)
{
    ContextData c = context();
    c.attributes.insert(5, { 7, 0, "renamed", {} });
    const std::vector<CleaningRow> rows {
        { "all fit", { { "mode", { 1, { { "read", 100 } } } } }, { { "mode", { 1, { { "read", 100 } } } } }, false },
        { "Undefined stays", { { "mode", { 1, { { "Undefined", -1 } } } } },
            { { "mode", { 1, { { "Undefined", -1 } } } } }, false },
        { "value renumbered", { { "mode", { 1, { { "write", 7 } } } } }, { { "mode", { 1, { { "write", 101 } } } } },
            true },
        { "unknown value dropped", { { "mode", { 1, { { "gone", 7 } } } } }, { { "mode", { 1, {} } } }, true },
        { "attribute renumbered", { { "mode", { 5, { { "read", 100 } } } } },
            { { "mode", { 1, { { "read", 100 } } } } }, true },
        { "attribute renamed away", { { "lost", { 5, {} } } }, { { "lost", { 0, {} } } }, true },
        { "attribute id unknown", { { "mode", { 42, { { "read", 100 } } } } }, {}, true },
    };
    for (const CleaningRow& row : rows) {
        bool conflict = false;
        EXPECT_EQ(sanitizeAttributeNameIds(row.stored, c, conflict), row.expected) << row.name;
        EXPECT_EQ(conflict, row.conflict) << row.name;
    }
}

TEST(IOHandleSelection, ParentHandleLoopEndsAndIsReportedOnce)
{
    ContextData c = context();
    // 20 -> 21 -> 22 -> 20, and 23 hangs below the loop; 24 is its own parent.
    c.ioHandles.insert(20, handle(0, -1, "l0", 21));
    c.ioHandles.insert(21, handle(0, -1, "l1", 22));
    c.ioHandles.insert(22, handle(0, -1, "l2", 20));
    c.ioHandles.insert(23, handle(0, -1, "below", 21));
    c.ioHandles.insert(24, handle(0, -1, "self", 24));
    // A loop through a handle that has a file ends there.
    c.ioHandles.insert(25, handle(0, 11, "filed", 26));
    c.ioHandles.insert(26, handle(0, -1, "under filed", 25));
    const MessageLog log;
    const IOHandleFiles files(c);
    EXPECT_EQ(log.lines(),
        (QStringList { "The parent handles of I/O handle 20 lead back to it; its file is looked up no further",
            "The parent handles of I/O handle 24 lead back to it; its file is looked up no further" }));
    for (const int id : { 20, 21, 22, 23, 24 })
        EXPECT_EQ(files.fileOf(id), -1) << id;
    EXPECT_EQ(files.fileOf(25), 11);
    EXPECT_EQ(files.fileOf(26), 11);
    EXPECT_EQ(files.fileOf(Child), 12);
    EXPECT_EQ(files.fileOf(1234), -1);
    EXPECT_EQ(handleIdsFromFileNames({ "/data/b.txt" }, c), ids({ B, 25, 26 }));
}

} // namespace
