// Stored name/id lists of list rules matched against a trace's definitions:
// renumbered definitions follow their names, shared names keep the stored id
// when the trace has it, unknown names and bad ids are dropped and counted,
// the rule is marked conflicting, and the id sets stay range sets.

#include "settings/NameIdList.h"

#include "query/context/ContextData.h"

#include <QHashSeed>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

// Message types of the trace at hand: "MPI" was 1 when the rules were made
// and is 4 now; two definitions are called "shared".
QHash<int, ContextData::MessageType> messageTypes()
{
    QHash<int, ContextData::MessageType> types;
    types.insert(4, { 0, "MPI" });
    types.insert(5, { 0, "shared" });
    types.insert(6, { 0, "shared" });
    types.insert(7, { 0, "Shmem" });
    return types;
}

TEST(NameIdList, StoredListsAreMatchedAgainstTheTrace)
{
    struct Row {
        const char* what;
        QVariantHash stored;
        QVariantHash expected;
        int dropped;
    };
    const std::vector<Row> rows {
        { "empty", {}, {}, 0 },
        { "renumbered definition follows its name", { { "MPI", 1 } }, { { "MPI", 4 } }, 0 },
        { "id as text", { { "MPI", "1" } }, { { "MPI", 4 } }, 0 },
        { "shared name keeps an id the trace has", { { "shared", 6 } }, { { "shared", 6 } }, 0 },
        { "shared name, id of another definition", { { "shared", 7 } }, { { "shared", 7 } }, 0 },
        { "shared name, id the trace lacks", { { "shared", 9 } }, {}, 1 },
        { "unknown name", { { "Pthreads", 4 } }, {}, 1 },
        { "case differs", { { "mpi", 4 }, { "shmem", 7 } }, {}, 2 },
        { "id that is no number", { { "MPI", QVariantList { 1 } } }, {}, 1 },
        { "mixed", { { "MPI", 4 }, { "Shmem", 2 }, { "gone", 3 }, { "shared", 11 } }, { { "MPI", 4 }, { "Shmem", 7 } },
            2 },
    };
    for (const Row& row : rows) {
        QVariantHash result;
        EXPECT_EQ(sanitizeNameIdList(result, row.stored, messageTypes()), row.dropped) << row.what;
        EXPECT_EQ(result, row.expected) << row.what;
        for (const QVariant& id : result)
            EXPECT_EQ(id.metaType(), QMetaType::fromType<int>()) << row.what;

        // The rule built on the list carries the matched list and the mark.
        const QVariantHash rule { { "ruleType", 401 }, { "ruleTest", 8 }, { "ruleData", row.stored } };
        const QVariantHash cleaned = sanitizeNameIdRule(rule, messageTypes());
        EXPECT_EQ(cleaned.value("ruleData").toHash(), row.expected) << row.what;
        EXPECT_EQ(cleaned.value("hasConflict").toBool(), row.dropped > 0) << row.what;
        EXPECT_EQ(cleaned.value("ruleTest"), 8);
    }
}

TEST(NameIdList, RuleDataThatIsNoListIsAConflict)
{
    const QVariantHash rule { { "ruleType", 401 }, { "ruleTest", 9 }, { "ruleData", "MPI" } };
    const QVariantHash cleaned = sanitizeNameIdRule(rule, messageTypes());
    EXPECT_TRUE(cleaned.value("hasConflict").toBool());
    EXPECT_TRUE(cleaned.value("ruleData").toHash().isEmpty());
}

TEST(NameIdList, ListsBecomeRangeSets)
{
    using Set = CompressedSet<int>;
    const int lowest = std::numeric_limits<int>::min();
    const int highest = std::numeric_limits<int>::max();
    QHash<int, QString> collectives;
    for (int id = 10; id < 20; ++id)
        collectives.insert(id, QString("op%1").arg(id));
    QVariantHash all;
    for (int id = 10; id < 20; ++id)
        all.insert(QString("op%1").arg(id), id);

    struct Row {
        const char* what;
        QVariantHash stored;
        bool complement;
        std::vector<int> bounds;
    };
    const std::vector<Row> rows {
        { "empty", {}, false, {} },
        { "empty, complemented: every int in one range", {}, true, { lowest, highest } },
        { "every definition: one range", all, false, { 10, 19 } },
        { "every definition, complemented", all, true, { lowest, 9, 20, highest } },
        { "some", { { "op12", 12 }, { "op11", 0 }, { "op15", 15 }, { "nope", 3 } }, false, { 11, 12, 15, 15 } },
    };
    for (const Row& row : rows) {
        const Set set = nameIdListToFilter(row.stored, collectives, NameIdMatching::NameFirst, row.complement);
        EXPECT_EQ(set, Set::fromTupleList(row.bounds)) << row.what;
        EXPECT_EQ(set.ranges().size(), row.bounds.size() / 2) << row.what;
    }
}

TEST(NameIdList, EveryDefinitionKindMatchesByName)
{
    QHash<int, ContextData::LocationGroup> groups;
    groups.insert(3, { "MPI_COMM_WORLD", -1, { 0, 1 }, {}, {}, false });
    QHash<int, ContextData::ParallelParadigm> paradigms;
    paradigms.insert(2, { "MPI", { 3 } });
    QHash<int, ContextData::IOType> ioTypes;
    ioTypes.insert(1, { "read", false });
    ioTypes.insert(2, { "write", false });

    const QVariantHash stored { { "MPI_COMM_WORLD", 1 }, { "MPI", 7 }, { "read", 1 }, { "write", 1 } };
    using Set = CompressedSet<int>;
    EXPECT_EQ(nameIdListToFilter(stored, groups, NameIdMatching::NameFirst, false), Set::fromValues({ 3 }));
    EXPECT_EQ(nameIdListToFilter(stored, paradigms, NameIdMatching::NameFirst, false), Set::fromValues({ 2 }));
    // I/O operation types: the stored id decides and must carry the name.
    EXPECT_EQ(nameIdListToFilter(stored, ioTypes, NameIdMatching::IdAndName, false), Set::fromValues({ 1 }));
    QVariantHash result;
    EXPECT_EQ(sanitizeNameIdList(result, stored, ioTypes, NameIdMatching::IdAndName), 3);
    EXPECT_EQ(result, (QVariantHash { { "read", 1 } }));
}

TEST(NameIdList, SameResultInEveryRun)
{
    std::optional<QVariantHash> first;
    const QVariantHash stored { { "MPI", 1 }, { "shared", 5 }, { "Shmem", 2 }, { "gone", 8 } };
    for (int run = 0; run < 20; ++run) {
        QHashSeed::resetRandomGlobalSeed();
        QVariantHash result;
        EXPECT_EQ(sanitizeNameIdList(result, QVariantHash(stored), messageTypes()), 1);
        if (!first)
            first = result;
        EXPECT_EQ(result, *first) << run;
    }
}

TEST(NameIdList, ToIntVectorConvertsOneForOne)
{
    const QList<QVariant> values { 3, "4", 2.0, QVariant() };
    EXPECT_EQ(toIntVector(values, [](const QVariant& v) { return v.toInt(); }), (std::vector<int> { 3, 4, 2, 0 }));
}

} // namespace
