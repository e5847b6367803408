// The message filter kind: the selection of each rule type and test against
// a small trace, how a filter's rules combine, the evaluation of the active
// filter, and the cleaning of stored rules against a trace.

#include "settings/MessageFilterSettings.h"

#include "CommunicationTrace.h"
#include "FilterKindChecks.h"
#include "support/MessageLog.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace communicationtrace;
using selectiontext::describe;
using testsupport::MessageLog;

using Sizes = CompressedSet<location_t>;

std::string describe(const MessageSelection& s)
{
    return "communicators " + describe(s.communicatorFilter) + ", tags " + describe(s.tagFilter) + ", types "
        + describe(s.typeFilter) + ", sizes " + describe(s.sizeFilter);
}

struct MessageRuleRow {
    std::string name;
    QVariantHash rule;
    MessageSelection expected;
    QStringList messages = {};
};

TEST(MessageFilterRules, SelectionOfEachRule)
{
    const ContextData c = context();
    const QVariantHash mpi { { "MPI", 1 } };
    const std::vector<MessageRuleRow> rows {
        { "type in list", rule(401, 8, QVariantHash { { "send", 0 }, { "put", 2 } }),
            { .typeFilter = allBut({ 0, 2 }) } },
        { "type not in list", rule(401, 9, QVariantHash { { "isend", 1 } }), { .typeFilter = ids({ 1 }) } },
        { "type in an empty list", rule(401, 8, QVariantHash {}), { .typeFilter = Ids::full() } },
        { "type not in an empty list", rule(401, 9, QVariantHash {}), { .typeFilter = Ids() } },
        { "type renumbered follows its name", rule(401, 9, QVariantHash { { "put", 7 } }),
            { .typeFilter = ids({ 2 }) } },
        { "type unknown", rule(401, 9, QVariantHash { { "recv", 0 } }), { .typeFilter = Ids() } },
        { "type by text", rule(401, 2, "send"), {}, { "Unknown rule test for message type test:  2" } },
        // The number list describes what is left out: plain items are shown.
        { "tags shown", rule(402, 12, "1-10"), { .tagFilter = ids({ 0, 100 }) } },
        { "tags left out", rule(402, 12, "!5;!100"), { .tagFilter = ids({ 5, 100 }) } },
        { "tags outside the trace", rule(402, 12, "!200-300"), { .tagFilter = Ids() } },
        { "tags, data no text", rule(402, 12, QVariantList { "5" }), { .tagFilter = Ids() } },
        { "tags by a list test", rule(402, 9, QVariantHash {}), {},
            { "Unknown rule test for message tag test:  9", "Unknown message filter rule type 402" } },
        { "tags by a text test", rule(402, 2, "5"), {}, { "Unknown rule test for message tag test:  2" } },
        { "communicator contains", rule(403, 2, "COMM"), { .communicatorFilter = allBut({ World, Even, Odd }) } },
        { "communicator does not contain", rule(403, 3, "comm"), { .communicatorFilter = ids({ World, Even, Odd }) } },
        { "communicator is equal to", rule(403, 4, "mpi_comm_world"), { .communicatorFilter = allBut({ World }) } },
        { "communicator is not equal to", rule(403, 5, "self"), { .communicatorFilter = ids({ SelfA, SelfB }) } },
        { "communicator begins with", rule(403, 6, "comm"), { .communicatorFilter = allBut({ Even, Odd }) } },
        { "communicator ends with", rule(403, 7, "team"), { .communicatorFilter = allBut({ Team }) } },
        { "group that is no communicator", rule(403, 5, "world"), { .communicatorFilter = Ids() } },
        { "communicator contains, data no text", rule(403, 2, QVariantHash { { "self", SelfA } }),
            { .communicatorFilter = Ids::full() } },
        { "communicator does not contain, data no text", rule(403, 3, QVariantList {}),
            { .communicatorFilter = Ids() } },
        { "communicator in list", rule(403, 8, QVariantHash { { "comm odd", Odd } }),
            { .communicatorFilter = allBut({ Odd }) } },
        { "communicator not in list", rule(403, 9, QVariantHash { { "comm even", 99 }, { "self", SelfB } }),
            { .communicatorFilter = ids({ Even, SelfB }) } },
        { "communicator list, group that is no communicator",
            rule(403, 9, QVariantHash { { "world", NoCommunicator } }), { .communicatorFilter = Ids() } },
        { "communicator by expression", rule(403, 12, "1"), {},
            { "Unknown rule test for message communicator test:  12" } },
        { "paradigm in list", rule(405, 8, mpi), { .communicatorFilter = allBut({ World, Even, Odd }) } },
        { "paradigm not in list", rule(405, 9, mpi), { .communicatorFilter = ids({ World, Even, Odd }) } },
        { "paradigm renumbered", rule(405, 9, QVariantHash { { "SHMEM", 5 } }),
            { .communicatorFilter = ids({ Team }) } },
        { "paradigm contains", rule(405, 2, "mem"), { .communicatorFilter = allBut({ Team }) } },
        { "paradigm is not equal to", rule(405, 5, "mpi"), { .communicatorFilter = ids({ World, Even, Odd }) } },
        { "paradigm ends with, data no text", rule(405, 7, QVariantList {}), { .communicatorFilter = Ids::full() } },
        { "paradigm by size test", rule(405, 0, "1"), {}, { "Unknown rule test for message communicator test:  0" } },
        { "size greater than", rule(404, 0, "1KiB"), { .sizeFilter = Sizes::fromTupleList({ 0, 1024 }) } },
        { "size less than 0", rule(404, 1, "0"), { .sizeFilter = Sizes::full() } },
        { "size equal to", rule(404, 4, "100"), { .sizeFilter = Sizes::fromTupleList({ 100, 100 }).complement() } },
        { "size not equal to", rule(404, 5, "100"), { .sizeFilter = Sizes::fromTupleList({ 100, 100 }) } },
        { "size matches expression", rule(404, 12, "1k-2k"),
            { .sizeFilter = Sizes::fromTupleList({ 1000, 2000 }).complement() } },
        { "size that is no size", rule(404, 0, "big"), { .sizeFilter = Sizes() } },
        { "size in list", rule(404, 8, "1"), { .sizeFilter = Sizes() }, { "Unknown message filter rule type 404" } },
        { "unknown type", rule(406, 8, QVariantHash {}), {}, { "Unknown message rule type 406" } },
        { "no data", { { "ruleType", 401 }, { "ruleTest", 9 } }, {} },
        { "no hash", { { "rule", QVariant("401") } }, {} },
    };
    for (const MessageRuleRow& row : rows) {
        const MessageLog log;
        EXPECT_EQ(describe(MessageFilterSettings::effectiveMessageSelection(c, row.rule)), describe(row.expected))
            << row.name;
        EXPECT_EQ(describe(log.lines()), describe(row.messages)) << row.name;
    }
}

struct MessageCombinationRow {
    std::string name;
    QVariantHash filter;
    MessageSelection expected;
};

TEST(MessageFilterRules, RulesCombineByTheFilterType)
{
    const ContextData c = context();
    const QVariantHash noSend = rule(401, 9, QVariantHash { { "send", 0 } });
    const QVariantHash tags = rule(402, 12, "!1-3");
    const QVariantHash noComm = rule(403, 3, "comm");
    const QVariantHash noEven = rule(403, 5, "comm even");
    const QVariantHash broken = rule(403, 12, "x");
    const std::vector<MessageCombinationRow> rows {
        { "no rules", filterOf(0, {}), {} },
        { "every rule: parts side by side", filterOf(0, { noSend, tags }),
            { .tagFilter = ids({ 1, 2, 3 }), .typeFilter = ids({ 0 }) } },
        // A send passes the tag rule, tag 1 passes the type rule.
        { "one rule: parts that one rule leaves open", filterOf(1, { noSend, tags }), {} },
        { "every rule: communicators left out by either", filterOf(0, { noComm, noEven }),
            { .communicatorFilter = ids({ World, Even, Odd }) } },
        { "one rule: communicators left out by both", filterOf(1, { noComm, noEven }),
            { .communicatorFilter = ids({ Even }) } },
        { "no type: one rule suffices", { { "rules", QVariantList { noComm, noEven } } },
            { .communicatorFilter = ids({ Even }) } },
        { "a type other than 0 or 1", filterOf(7, { noComm, noEven }), { .communicatorFilter = ids({ Even }) } },
        { "a rule that cannot be evaluated changes nothing", filterOf(1, { noComm, broken }),
            { .communicatorFilter = ids({ World, Even, Odd }) } },
        { "a rule of another kind changes nothing", filterOf(1, { noSend, rule(101, 9, QVariantHash {}) }),
            { .typeFilter = ids({ 0 }) } },
        { "rules that are no list", { { "type", 0 }, { "rules", "text" } }, {} },
    };
    const MessageFilterSettings settings;
    for (const MessageCombinationRow& row : rows)
        EXPECT_EQ(describe(settings.filterSelection(c, row.filter)), describe(row.expected)) << row.name;
}

TEST(MessageFilterSelection, ActiveFilterIsEvaluatedForItsTrace)
{
    const ContextData c = context();
    MessageFilterSettings settings;
    QSignalSpy changed(&settings, &MessageFilterSettings::filterChanged);
    EXPECT_EQ(describe(settings.messageSelection(c.traceId)), describe(MessageSelection()));

    settings.appendFilter(c.traceId, filterOf(0, { rule(401, 9, QVariantHash { { "put", 2 } }) }));
    // None active yet.
    EXPECT_EQ(describe(settings.restoreSelection(c)), describe(MessageSelection()));
    EXPECT_EQ(changed.count(), 1);

    settings.setActiveFilter(c.traceId, 0);
    const MessageSelection expected { .typeFilter = ids({ 2 }) };
    EXPECT_EQ(describe(settings.restoreSelection(c)), describe(expected));
    EXPECT_EQ(describe(settings.messageSelection(c.traceId)), describe(expected));
    EXPECT_EQ(describe(settings.messageSelection("other trace")), describe(MessageSelection()));
    EXPECT_EQ(changed.count(), 2);

    // The entry is replaced, not merged.
    settings.replaceFilter(c.traceId, 0, filterOf(0, { rule(402, 12, "!7") }));
    settings.restoreSelection(c);
    EXPECT_EQ(describe(settings.messageSelection(c.traceId)), describe(MessageSelection { .tagFilter = ids({ 7 }) }));
    settings.setActiveFilter(c.traceId, -1);
    settings.restoreSelection(c);
    EXPECT_EQ(describe(settings.messageSelection(c.traceId)), describe(MessageSelection()));
    EXPECT_EQ(changed.count(), 4);
}

TEST(MessageFilterSelection, SameSelectionInEveryRun)
{
    const QVariantList rules { rule(401, 8, QVariantHash { { "send", 0 }, { "isend", 1 }, { "gone", 3 } }),
        rule(403, 9, QVariantHash { { "self", SelfA }, { "comm odd", 1 }, { "world", NoCommunicator } }),
        rule(405, 9, QVariantHash { { "SHMEM", 2 }, { "MPI", 9 } }), rule(403, 5, "comm even"),
        rule(402, 12, "!0-3;2;!100"), rule(404, 0, "1M") };
    const auto [everyRule, oneRule] = filterkindchecks::sameSelectionsInEveryRun<MessageFilterSettings>(context,
        filterOf(0, rules), filterOf(1, { rules[1], rules[2] }), [](const MessageSelection& s) { return describe(s); });
    EXPECT_EQ(everyRule,
        describe(MessageSelection { .communicatorFilter = ids({ World, Even, Odd, Team, SelfA }),
            .tagFilter = ids({ 0, 1, 3, 100 }),
            .typeFilter = allBut({ 0, 1 }),
            .sizeFilter = Sizes::fromTupleList({ 0, 1'000'000 }) }));
    EXPECT_EQ(oneRule, describe(MessageSelection { .communicatorFilter = ids({ Odd }) }));
}

struct MessageCleaningRow {
    std::string name;
    QVariantHash stored;
    QVariantHash expected;
    QStringList messages = {};
};

TEST(MessageFilterCleaning, StoredRulesAreMatchedAgainstTheTrace)
{
    const ContextData c = context();
    const QVariantHash mpi { { "MPI", 1 } };
    const QVariantHash textTest { { "ruleType", 401 }, { "ruleTest", "in" }, { "ruleData", QVariantHash {} } };
    const std::vector<MessageCleaningRow> rows {
        { "types that fit, one renumbered", rule(401, 8, QVariantHash { { "send", 0 }, { "put", 9 } }),
            withConflict(rule(401, 8, QVariantHash { { "send", 0 }, { "put", 2 } }), false) },
        { "type unknown dropped", rule(401, 9, QVariantHash { { "send", 0 }, { "recv", 4 } }),
            withConflict(rule(401, 9, QVariantHash { { "send", 0 } }), true) },
        { "communicator renumbered", rule(403, 9, QVariantHash { { "comm odd", 3 } }),
            withConflict(rule(403, 9, QVariantHash { { "comm odd", Odd } }), false) },
        { "shared name keeps an id the trace has", rule(403, 9, QVariantHash { { "self", SelfB } }),
            withConflict(rule(403, 9, QVariantHash { { "self", SelfB } }), false) },
        { "shared name under an id the trace lacks", rule(403, 9, QVariantHash { { "self", 3 } }),
            withConflict(rule(403, 9, QVariantHash {}), true) },
        { "group that is no communicator", rule(403, 8, QVariantHash { { "world", NoCommunicator } }),
            withConflict(rule(403, 8, QVariantHash {}), true) },
        { "tags by list", rule(402, 9, QVariantHash { { "5", 5 } }), withConflict(rule(402, 12, ""), true) },
        { "size by list", rule(404, 9, QVariantHash {}), withConflict(rule(404, 9, ""), true) },
        { "paradigm list stays", rule(405, 8, mpi), withConflict(rule(405, 8, mpi), false),
            { "Unknown rule type 405" } },
        { "text tests are left alone", rule(403, 2, "comm"), rule(403, 2, "comm") },
        { "tag expression is left alone", rule(402, 12, "5"), rule(402, 12, "5") },
        { "data of no list shape is left alone", rule(401, 9, "send"), rule(401, 9, "send") },
        { "test that is no number is left alone", textTest, textTest },
    };
    const MessageFilterSettings settings;
    for (const MessageCleaningRow& row : rows) {
        const MessageLog log;
        EXPECT_EQ(settings.sanitizeRule(c, row.stored).toHash(), row.expected) << row.name;
        EXPECT_EQ(describe(log.lines()), describe(row.messages)) << row.name;
    }
    EXPECT_EQ(settings.sanitizeRule(c, QVariant(5)), QVariant(5));
}

} // namespace
