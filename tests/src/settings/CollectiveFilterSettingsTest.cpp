// The collective operation filter kind: the selection of each rule type and
// test against a small trace, how a filter's rules combine, the evaluation
// of the active filter, and the cleaning of stored rules against a trace.

#include "settings/CollectiveFilterSettings.h"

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

enum Operation { Barrier = 0, Bcast = 1, Allreduce = 2, ShmemBarrier = 3 };

std::string describe(const CollectivesFilterSelection& s)
{
    return "types " + describe(s.typeFilter) + ", communicators " + describe(s.communicatorFilter);
}

struct CollectiveRuleRow {
    std::string name;
    QVariantHash rule;
    CollectivesFilterSelection expected;
    QStringList messages = {};
};

TEST(CollectiveFilterRules, SelectionOfEachRule)
{
    const ContextData c = context();
    const QVariantHash mpi { { "MPI", 1 } };
    const std::vector<CollectiveRuleRow> rows {
        { "operation in an empty list", rule(102, 8, QVariantHash {}), { .typeFilter = Ids::full() } },
        { "operation not in an empty list", rule(102, 9, QVariantHash {}), { .typeFilter = Ids() } },
        { "operation in list", rule(102, 8, QVariantHash { { "MPI_Barrier", Barrier }, { "MPI_Bcast", 7 } }),
            { .typeFilter = allBut({ Barrier, Bcast }) } },
        { "operation not in list", rule(102, 9, QVariantHash { { "MPI_Scan", 4 }, { "MPI_Allreduce", Allreduce } }),
            { .typeFilter = ids({ Allreduce }) } },
        { "operation contains", rule(102, 2, "BARRIER"), { .typeFilter = allBut({ Barrier, ShmemBarrier }) } },
        { "operation does not contain", rule(102, 3, "barrier"), { .typeFilter = ids({ Barrier, ShmemBarrier }) } },
        { "operation begins with", rule(102, 6, "mpi_"), { .typeFilter = allBut({ Barrier, Bcast, Allreduce }) } },
        { "operation is not equal to", rule(102, 5, "mpi_bcast"), { .typeFilter = ids({ Bcast }) } },
        { "operation ends with, data no text", rule(102, 7, QVariantList { "x" }), { .typeFilter = Ids::full() } },
        { "communicator begins with, data no text", rule(101, 6, QVariantHash {}),
            { .communicatorFilter = Ids::full() } },
        { "communicator is equal to", rule(101, 4, "Comm Odd"), { .communicatorFilter = allBut({ Odd }) } },
        { "communicator does not contain", rule(101, 3, "D"), { .communicatorFilter = ids({ World, Odd }) } },
        { "communicator in list", rule(101, 8, QVariantHash { { "comm even", Even }, { "self", SelfA } }),
            { .communicatorFilter = allBut({ Even, SelfA }) } },
        { "communicator list, group that is no communicator",
            rule(101, 8, QVariantHash { { "world", NoCommunicator } }), { .communicatorFilter = Ids::full() } },
        // Communicators of other paradigms and of none are left out.
        { "paradigm in list", rule(103, 8, mpi), { .communicatorFilter = allBut({ World, Even, Odd }) } },
        { "paradigm not in list", rule(103, 9, mpi), { .communicatorFilter = ids({ World, Even, Odd }) } },
        { "paradigm not in list, unknown", rule(103, 9, QVariantHash { { "OpenMP", 3 } }),
            { .communicatorFilter = Ids() } },
        { "paradigm is equal to", rule(103, 4, "shmem"), { .communicatorFilter = allBut({ Team }) } },
        { "paradigm does not contain", rule(103, 3, "MP"), { .communicatorFilter = ids({ World, Even, Odd }) } },
        { "a test for numbers", rule(101, 0, "1"), {}, { "Unknown rule test for collective test:  0" } },
        { "an expression", rule(102, 12, "1"), {}, { "Unknown rule test for collective test:  12" } },
        { "unknown type", rule(104, 8, QVariantHash {}), {}, { "Unknown collective rule type 104" } },
        { "unknown type and test", rule(104, 10, "1"), {}, { "Unknown rule test for collective test:  10" } },
        { "no data", { { "ruleType", 101 }, { "ruleTest", 9 } }, {} },
        { "no hash", { { "x", QVariant("101") } }, {} },
    };
    for (const CollectiveRuleRow& row : rows) {
        const MessageLog log;
        EXPECT_EQ(
            describe(CollectiveFilterSettings::effectiveCollectivesSelection(c, row.rule)), describe(row.expected))
            << row.name;
        EXPECT_EQ(describe(log.lines()), describe(row.messages)) << row.name;
    }
}

struct CollectiveCombinationRow {
    std::string name;
    QVariantHash filter;
    CollectivesFilterSelection expected;
};

TEST(CollectiveFilterRules, RulesCombineByTheFilterType)
{
    const ContextData c = context();
    const QVariantHash noBarriers = rule(102, 3, "barrier");
    const QVariantHash noMpi = rule(103, 9, QVariantHash { { "MPI", 1 } });
    const QVariantHash noOdd = rule(101, 9, QVariantHash { { "comm odd", Odd } });
    const std::vector<CollectiveCombinationRow> rows {
        { "every rule: parts side by side", filterOf(0, { noBarriers, noOdd }),
            { .typeFilter = ids({ Barrier, ShmemBarrier }), .communicatorFilter = ids({ Odd }) } },
        { "one rule: parts that one rule leaves open", filterOf(1, { noBarriers, noOdd }), {} },
        { "every rule: communicators left out by either", filterOf(0, { noMpi, noOdd }),
            { .communicatorFilter = ids({ World, Even, Odd }) } },
        { "one rule: communicators left out by both", filterOf(1, { noMpi, noOdd }),
            { .communicatorFilter = ids({ Odd }) } },
        { "no type: one rule suffices", { { "rules", QVariantList { noMpi, noOdd } } },
            { .communicatorFilter = ids({ Odd }) } },
        { "a rule that cannot be evaluated changes nothing", filterOf(1, { noOdd, rule(101, 0, "1") }),
            { .communicatorFilter = ids({ Odd }) } },
        { "a rule of another kind changes nothing", filterOf(1, { noOdd, rule(403, 9, QVariantHash {}) }),
            { .communicatorFilter = ids({ Odd }) } },
    };
    const CollectiveFilterSettings settings;
    for (const CollectiveCombinationRow& row : rows)
        EXPECT_EQ(describe(settings.filterSelection(c, row.filter)), describe(row.expected)) << row.name;
}

TEST(CollectiveFilterSelection, ActiveFilterIsEvaluatedForItsTrace)
{
    const ContextData c = context();
    CollectiveFilterSettings settings;
    QSignalSpy changed(&settings, &CollectiveFilterSettings::filterChanged);
    EXPECT_EQ(describe(settings.collectivesSelection(c.traceId)), describe(CollectivesFilterSelection()));

    settings.appendFilter(c.traceId, filterOf(0, {}));
    settings.appendFilter(c.traceId, filterOf(0, { rule(102, 9, QVariantHash { { "MPI_Bcast", Bcast } }) }));
    settings.setActiveFilter(c.traceId, 0);
    // A filter without rules restricts nothing.
    EXPECT_EQ(describe(settings.restoreSelection(c)), describe(CollectivesFilterSelection()));
    EXPECT_EQ(changed.count(), 1);

    settings.setActiveFilter(c.traceId, 1);
    const CollectivesFilterSelection expected { .typeFilter = ids({ Bcast }) };
    EXPECT_EQ(describe(settings.restoreSelection(c)), describe(expected));
    EXPECT_EQ(describe(settings.collectivesSelection(c.traceId)), describe(expected));
    EXPECT_EQ(describe(settings.collectivesSelection("other trace")), describe(CollectivesFilterSelection()));
    EXPECT_EQ(changed.count(), 2);

    settings.removeFilter(c.traceId, 1);
    settings.restoreSelection(c);
    EXPECT_EQ(describe(settings.collectivesSelection(c.traceId)), describe(CollectivesFilterSelection()));
}

TEST(CollectiveFilterSelection, SameSelectionInEveryRun)
{
    const QVariantList rules { rule(102, 8, QVariantHash { { "MPI_Barrier", 9 }, { "shmem_barrier", 3 } }),
        rule(101, 9, QVariantHash { { "self", SelfB }, { "comm odd", 1 }, { "world", NoCommunicator } }),
        rule(103, 9, QVariantHash { { "SHMEM", 2 }, { "MPI", 9 } }), rule(101, 5, "comm even"), rule(102, 3, "bcast") };
    const auto [everyRule, oneRule]
        = filterkindchecks::sameSelectionsInEveryRun<CollectiveFilterSettings>(context, filterOf(0, rules),
            filterOf(1, { rules[1], rules[2] }), [](const CollectivesFilterSelection& s) { return describe(s); });
    EXPECT_EQ(everyRule,
        describe(CollectivesFilterSelection { .typeFilter = allBut({ Barrier, ShmemBarrier }),
            .communicatorFilter = ids({ World, Even, Odd, Team, SelfB }) }));
    EXPECT_EQ(oneRule, describe(CollectivesFilterSelection { .communicatorFilter = ids({ Odd }) }));
}

struct CollectiveCleaningRow {
    std::string name;
    QVariantHash stored;
    QVariantHash expected;
    QStringList messages = {};
};

TEST(CollectiveFilterCleaning, StoredRulesAreMatchedAgainstTheTrace)
{
    const ContextData c = context();
    const QVariantHash mpi { { "MPI", 7 } };
    const std::vector<CollectiveCleaningRow> rows {
        { "communicator renumbered", rule(101, 8, QVariantHash { { "comm even", 2 } }),
            withConflict(rule(101, 8, QVariantHash { { "comm even", Even } }), false) },
        { "group that is no communicator", rule(101, 9, QVariantHash { { "world", NoCommunicator } }),
            withConflict(rule(101, 9, QVariantHash {}), true) },
        { "operations, one unknown", rule(102, 9, QVariantHash { { "MPI_Bcast", Bcast }, { "MPI_Scan", 4 } }),
            withConflict(rule(102, 9, QVariantHash { { "MPI_Bcast", Bcast } }), true) },
        { "operations as a plain list", rule(102, 8, QVariantList { "MPI_Bcast" }),
            withConflict(rule(102, 8, QVariantHash {}), true) },
        { "paradigm list stays", rule(103, 9, mpi), withConflict(rule(103, 9, mpi), false),
            { "Unknown rule type 103" } },
        { "text tests are left alone", rule(102, 2, "barrier"), rule(102, 2, "barrier") },
    };
    const CollectiveFilterSettings settings;
    for (const CollectiveCleaningRow& row : rows) {
        const MessageLog log;
        EXPECT_EQ(settings.sanitizeRule(c, row.stored).toHash(), row.expected) << row.name;
        EXPECT_EQ(describe(log.lines()), describe(row.messages)) << row.name;
    }
}

} // namespace
