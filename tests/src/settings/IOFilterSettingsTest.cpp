// The I/O filter kind: the selection of each rule type and test against a
// small trace, how a filter's rules combine, the evaluation of the active
// filter, the cleaning of stored rules against a trace, and the conversion
// of the fixed I/O filter of older settings.

#include "settings/IOFilterSettings.h"

#include "FilterKindChecks.h"
#include "IOContextFixture.h"
#include "support/MessageLog.h"

#include <QDataStream>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using namespace iocontext;
using testsupport::MessageLog;

using Ids = CompressedSet<int>;

Ids ids(std::vector<int> values)
{
    return Ids::fromValues(std::move(values));
}

Ids allBut(std::vector<int> values)
{
    return ids(std::move(values)).complement();
}

QVariantHash rule(int type, int test, const QVariant& data)
{
    return { { "ruleType", type }, { "ruleTest", test }, { "ruleData", data } };
}

QVariantHash filterOf(int type, const QVariantList& rules)
{
    return { { "description", "f" }, { "type", type }, { "rules", rules } };
}

struct RuleRow {
    std::string name;
    QVariantHash rule;
    FileIOSelection expected;
    QStringList messages = {};
};

TEST(IOFilterRules, SelectionOfEachRule)
{
    const ContextData c = context();
    const QVariantHash aFile { { "/data/a.txt", 0 } };
    const QString ghostMessage = "Handle 6 parent file 99 is not in context!";
    const std::vector<RuleRow> rows {
        { "handle in list", rule(301, 8, QVariantHash { { "a", A } }), { .handleFilter = allBut({ A }) } },
        { "handle not in list", rule(301, 9, QVariantHash { { "a", A }, { "b", B } }),
            { .handleFilter = ids({ A, B }) } },
        { "handle id unknown", rule(301, 9, QVariantHash { { "a", 77 } }), { .handleFilter = Ids() } },
        { "handle renamed", rule(301, 9, QVariantHash { { "old", A } }), { .handleFilter = Ids() } },
        { "handle with a text test", rule(301, 2, "a"), { .handleFilter = Ids::full() } },
        { "file in list", rule(302, 8, aFile), { .handleFilter = allBut({ A, A2 }) } },
        { "file not in list", rule(302, 9, aFile), { .handleFilter = ids({ A, A2 }) } },
        { "file contains, no match", rule(302, 2, "zzz"), { .handleFilter = Ids::full() } },
        { "file does not contain, no match", rule(302, 3, "zzz"), { .handleFilter = Ids() } },
        { "file contains", rule(302, 2, "DATA"), { .handleFilter = allBut({ A, A2, B }) } },
        { "file does not contain", rule(302, 3, "data"), { .handleFilter = ids({ A, A2, B }) } },
        { "file ends with, through the parent handle", rule(302, 7, ".log"), { .handleFilter = allBut({ C, Child }) } },
        { "file equal to, data no text", rule(302, 4, aFile), { .handleFilter = Ids::full() } },
        { "file with a test for numbers", rule(302, 0, "a"), { .handleFilter = Ids::full() },
            { "Invalid rule test for string matching", "Invalid rule test for string matching",
                "Invalid rule test for string matching" } },
        { "attribute not in list", rule(304, 9, QVariantList { attributeEntry("mode", 1, { { "read", 100 } }) }),
            { .handleFilter = ids({ A, A2 }) }, { ghostMessage } },
        { "attribute in list", rule(304, 8, QVariantList { attributeEntry("mode", 1, { { "write", 101 } }) }),
            { .handleFilter = allBut({ B }) }, { ghostMessage } },
        { "paradigm not in list", rule(306, 9, QVariantHash { { "MPI-IO", 1 } }),
            { .handleFilter = ids({ C, Child }) } },
        { "paradigm in list", rule(306, 8, QVariantHash { { "POSIX", 1 } }), { .handleFilter = Ids::full() } },
        { "flag in list", rule(303, 8, QVariantHash { { "append", 0 } }), { .flagSelection = ids({ 0 }) } },
        { "flag in list, none known", rule(303, 8, QVariantHash { { "append", 1 }, { "x", 7 } }),
            { .handleFilter = Ids::full() } },
        { "flag not in list", rule(303, 9, QVariantHash { { "nonblocking", 1 } }), { .flagFilter = ids({ 1 }) } },
        { "flag not in list, none known", rule(303, 9, QVariantHash { { "x", 7 } }), { .handleFilter = Ids() } },
        { "flag with a text test", rule(303, 2, "append"), { .flagFilter = Ids() } },
        { "type in list", rule(305, 8, QVariantHash { { "read", 0 }, { "seek", 2 } }),
            { .typeFilter = allBut({ 0, 2 }) } },
        { "type not in list", rule(305, 9, QVariantHash { { "write", 1 }, { "bad", "x" } }),
            { .typeFilter = ids({ 1 }) } },
        { "type with a positive text test", rule(305, 2, "read"), { .typeFilter = Ids::full() } },
        { "type with a negated text test", rule(305, 3, "read"), { .typeFilter = Ids() } },
        { "size greater than", rule(307, 0, "1KiB"),
            { .sizeFilter = CompressedSet<location_t>::fromTupleList({ 0, 1024 }) } },
        { "size in list", rule(307, 8, "1KiB"), {}, { "Unknown I/O rule type ( 307 ). Will ignore it." } },
        { "unknown type", rule(308, 2, "x"), {}, { "Unknown I/O rule type 308 with test 2" } },
        { "no data", { { "ruleType", 301 }, { "ruleTest", 9 } }, {} },
    };
    for (const RuleRow& row : rows) {
        const MessageLog log;
        EXPECT_EQ(describe(IOFilterSettings::effectiveFileIOSelection(c, row.rule)), describe(row.expected))
            << row.name;
        EXPECT_EQ(describe(log.lines()), describe(row.messages)) << row.name;
    }
}

struct CombinationRow {
    std::string name;
    int type;
    QVariantList rules;
    FileIOSelection expected;
};

TEST(IOFilterRules, RulesCombineByTheFilterType)
{
    const ContextData c = context();
    const QVariantHash handleA = rule(301, 9, QVariantHash { { "a", A } });
    const QVariantHash handleB = rule(301, 9, QVariantHash { { "b", B } });
    const QVariantHash typeRead = rule(305, 9, QVariantHash { { "read", 0 } });
    const QVariantHash flagAppend = rule(303, 8, QVariantHash { { "append", 0 } });
    const QVariantHash flagNonblocking = rule(303, 8, QVariantHash { { "nonblocking", 1 } });
    const QVariantHash noAppend = rule(303, 9, QVariantHash { { "append", 0 } });
    const QVariantHash noNonblocking = rule(303, 9, QVariantHash { { "nonblocking", 1 } });
    const QVariantHash ignored = rule(307, 8, "1");
    const std::vector<CombinationRow> rows {
        { "no rules", 0, {}, {} },
        { "every rule: handles left out by either", 0, { handleA, handleB }, { .handleFilter = ids({ A, B }) } },
        { "one rule: handles left out by both", 1, { handleA, handleB }, { .handleFilter = Ids() } },
        { "every rule: parts side by side", 0, { handleA, typeRead },
            { .handleFilter = ids({ A }), .typeFilter = ids({ 0 }) } },
        // Handle a passes the type rule, reads pass the handle rule.
        { "one rule: parts that one rule leaves open", 1, { handleA, typeRead }, {} },
        { "one rule: the type is missing from one rule only", 1, { typeRead, rule(305, 9, QVariantHash {}) },
            { .typeFilter = Ids() } },
        { "every rule: flag selections", 0, { flagAppend, flagNonblocking }, { .flagSelection = Ids() } },
        { "one rule: flag selections", 1, { flagAppend, flagNonblocking }, { .flagSelection = ids({ 0, 1 }) } },
        { "every rule: flags left out by either", 0, { noAppend, noNonblocking }, { .flagFilter = ids({ 0, 1 }) } },
        { "one rule: flags left out by both", 1, { noAppend, noNonblocking }, { .flagFilter = Ids() } },
        { "a rule that cannot be evaluated changes nothing", 1, { handleA, ignored, handleA },
            { .handleFilter = ids({ A }) } },
        { "a rule of another kind changes nothing", 1, { handleA, rule(401, 9, QVariantHash {}) },
            { .handleFilter = ids({ A }) } },
    };
    const IOFilterSettings settings;
    for (const CombinationRow& row : rows) {
        EXPECT_EQ(describe(settings.filterSelection(c, filterOf(row.type, row.rules))), describe(row.expected))
            << row.name;
    }
}

TEST(IOFilterSelection, ActiveFilterIsEvaluatedForItsTrace)
{
    const ContextData c = context();
    IOFilterSettings settings;
    QSignalSpy changed(&settings, &IOFilterSettings::filterChanged);
    EXPECT_EQ(describe(settings.fileIOSelection(c.traceId)), describe(FileIOSelection()));

    settings.appendFilter(c.traceId, filterOf(0, { rule(301, 9, QVariantHash { { "a", A } }) }));
    // None active yet.
    EXPECT_EQ(describe(settings.restoreSelection(c)), describe(FileIOSelection()));
    EXPECT_EQ(changed.count(), 1);

    settings.setActiveFilter(c.traceId, 0);
    const FileIOSelection expected { .handleFilter = ids({ A }) };
    EXPECT_EQ(describe(settings.restoreSelection(c)), describe(expected));
    EXPECT_EQ(describe(settings.fileIOSelection(c.traceId)), describe(expected));
    EXPECT_EQ(describe(settings.fileIOSelection("other trace")), describe(FileIOSelection()));
    EXPECT_EQ(changed.count(), 2);

    // A filter whose rules are no list restricts nothing.
    settings.replaceFilter(c.traceId, 0, { { "type", 0 }, { "rules", "text" } });
    EXPECT_EQ(describe(settings.restoreSelection(c)), describe(FileIOSelection()));
    EXPECT_EQ(describe(settings.fileIOSelection(c.traceId)), describe(FileIOSelection()));
}

// Every table the evaluation reads is a hash; a fresh seed reorders them.
TEST(IOFilterSelection, SameSelectionInEveryRun)
{
    const QVariantList handleRules { rule(302, 9, QVariantHash { { "/data/a.txt", 0 }, { "/tmp/c.log", 0 } }),
        rule(304, 9, QVariantList { attributeEntry("mode", 1, { { "write", 101 }, { "read", 100 } }) }) };
    const QVariantList otherRules { rule(306, 9, QVariantHash { { "POSIX", 0 }, { "MPI-IO", 1 } }),
        rule(305, 9, QVariantHash { { "seek", 2 } }),
        rule(303, 8, QVariantHash { { "append", 0 }, { "nonblocking", 1 } }) };
    const QVariantHash everyRule = filterOf(0, handleRules + otherRules);
    const QVariantHash oneRule = filterOf(1, handleRules);
    const auto [everyRuleSelection, oneRuleSelection] = filterkindchecks::sameSelectionsInEveryRun<IOFilterSettings>(
        context, everyRule, oneRule, [](const FileIOSelection& s) { return describe(s); });
    EXPECT_EQ(everyRuleSelection,
        describe(FileIOSelection { .handleFilter = ids({ A, A2, B, C, Stdout, Ghost, Child }),
            .typeFilter = ids({ 2 }),
            .flagSelection = ids({ 0, 1 }) }));
    EXPECT_EQ(oneRuleSelection, describe(FileIOSelection { .handleFilter = ids({ A, A2 }) }));
}

struct CleaningRow {
    std::string name;
    QVariantHash stored;
    QVariantHash expected;
};

QVariantHash withConflict(QVariantHash rule, bool conflict)
{
    rule.insert("hasConflict", conflict);
    return rule;
}

TEST(IOFilterCleaning, StoredRulesAreMatchedAgainstTheTrace)
{
    ContextData c = context();
    c.ioHandles[A].name = "renamed";
    const QVariantHash files { { "/data/a.txt", 0 }, { "/gone", 0 } };
    const std::vector<CleaningRow> rows {
        { "handle renamed keeps its id", rule(301, 9, QVariantHash { { "a", A }, { "b", B } }),
            withConflict(rule(301, 9, QVariantHash { { "renamed", A }, { "b", B } }), true) },
        { "handle unknown is kept", rule(301, 8, QVariantHash { { "x", 77 } }),
            withConflict(rule(301, 8, QVariantHash { { "x", 77 } }), true) },
        { "handles that fit", rule(301, 8, QVariantHash { { "b", B } }),
            withConflict(rule(301, 8, QVariantHash { { "b", B } }), false) },
        { "file names stay, unknown ones conflict", rule(302, 9, files), withConflict(rule(302, 9, files), true) },
        { "flag renumbered", rule(303, 9, QVariantHash { { "append", 5 } }),
            withConflict(rule(303, 9, QVariantHash { { "append", 0 } }), true) },
        { "flag unknown dropped", rule(303, 8, QVariantHash { { "append", 0 }, { "sync", 3 } }),
            withConflict(rule(303, 8, QVariantHash { { "append", 0 } }), true) },
        { "types that fit", rule(305, 9, QVariantHash { { "seek", 2 } }),
            withConflict(rule(305, 9, QVariantHash { { "seek", 2 } }), false) },
        { "paradigm renumbered", rule(306, 9, QVariantHash { { "MPI-IO", 0 } }),
            withConflict(rule(306, 9, QVariantHash { { "MPI-IO", 1 } }), true) },
        { "attribute value renumbered", rule(304, 9, QVariantList { attributeEntry("mode", 1, { { "read", 7 } }) }),
            withConflict(rule(304, 9, QVariantList { attributeEntry("mode", 1, { { "read", 100 } }) }), true) },
        { "attribute data no list", rule(304, 9, QVariantHash {}), withConflict(rule(304, 9, QVariantList {}), true) },
        { "text tests are left alone", rule(302, 2, "data"), rule(302, 2, "data") },
        { "data of no list shape is left alone", rule(301, 9, "a"), rule(301, 9, "a") },
    };
    const IOFilterSettings settings;
    for (const CleaningRow& row : rows)
        EXPECT_EQ(settings.sanitizeRule(c, row.stored).toHash(), row.expected) << row.name;
}

QByteArray rangeList(const QList<qint32>& bounds)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << bounds;
    return bytes;
}

struct LegacyRow {
    std::string name;
    QVariantHash legacy;
    QVariantList rules;
};

TEST(IOFilterLegacy, OlderFiltersBecomeRules)
{
    ContextData c = context();
    c.ioHandles.remove(A2);
    const QVariantMap attributes { { "mode", QStringList { "read", "Undefined", "other" } },
        { "colour", QStringList { "write" } } };
    const QVariantList convertedAttributes { attributeEntry("colour", -1, { { "write", 101 } }),
        attributeEntry("mode", 1, { { "read", 100 }, { "Undefined", -1 }, { "other", -2 } }) };
    const std::vector<LegacyRow> rows {
        { "handles", { { "ioFilter", QVariantHash { { "handles", rangeList({ 1, 3 }) } } } },
            { rule(301, 9, QVariantHash { { "a", 1 }, { "2", 2 }, { "b", 3 } }) } },
        { "in rule order",
            { { "ioFilter",
                QVariantHash { { "operations", rangeList({ 1, 1 }) }, { "flagsUnset", rangeList({ 1, 1 }) },
                    { "flagsSet", rangeList({ 0, 0 }) } } } },
            { rule(303, 8, QVariantHash { { "append", 0 } }), rule(303, 9, QVariantHash { { "nonblocking", 1 } }),
                rule(305, 9, QVariantHash { { "write", 1 } }) } },
        { "attributes", { { "attributes", attributes } }, { rule(304, 9, convertedAttributes) } },
        { "every handle id: only the trace's are named",
            { { "ioFilter", QVariantHash { { "handles", rangeList({ INT_MIN, INT_MAX }) } } } },
            { rule(301, 9,
                QVariantHash { { "a", A }, { "b", B }, { "c", C }, { "stdout", Stdout }, { "ghost", Ghost },
                    { "child", Child } }) } },
        { "broken sets are skipped",
            { { "ioFilter",
                QVariantHash { { "handles", rangeList({ 5, 1 }) }, { "flagsSet", rangeList({ 0 }) },
                    { "flagsUnset", QByteArray::fromHex("7fffffff00000001") },
                    { "operations", rangeList({ 2, 2 }) } } } },
            { rule(305, 9, QVariantHash { { "seek", 2 } }) } },
    };
    for (const LegacyRow& row : rows)
        filterkindchecks::expectConverted<IOFilterSettings>(c, row.legacy, row.rules, row.name);
}

TEST(IOFilterLegacy, NothingReadableAddsNoFilter)
{
    const ContextData c = context();
    const std::vector<QVariant> values {
        QVariant(7), QVariantHash { { "ioFilter", QVariantHash { { "handles", QByteArray() } } } },
        QVariantHash { { "ioFilter", QVariantHash { { "handles", rangeList({}) } } }, { "attributes", QVariantMap() } }
    };
    for (const QVariant& legacy : values) {
        IOFilterSettings settings;
        settings.appendFilter(c.traceId, filterOf(0, { rule(301, 9, QVariantHash { { "a", A } }) }));
        settings.setActiveFilter(c.traceId, 0);
        settings.restoreState({ { "selection", legacy } });
        settings.setModified(false);
        QSignalSpy changed(&settings, &BaseSettings::change);
        EXPECT_EQ(describe(settings.restoreSelection(c)), describe(FileIOSelection { .handleFilter = ids({ A }) }));
        EXPECT_EQ(settings.filterCount(c.traceId), 1);
        EXPECT_EQ(settings.activeFilter(c.traceId), 0);
        EXPECT_EQ(changed.count(), 0);
        EXPECT_FALSE(settings.oldSelection().isValid());
    }
}

} // namespace
