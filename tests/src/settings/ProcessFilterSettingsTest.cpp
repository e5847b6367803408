// Process filters evaluated against a trace: name rules by pattern and by
// list, communicator lists, the rules combined and limited to the trace's
// processes, the selections of all filters of a trace, communicator lists
// matched again on loading, the filters of older settings converted, the
// processes of a group whose hierarchy loops, and all of it the same in
// every run.

#include "settings/ProcessFilterSettings.h"

#include "ProcessFilterTrace.h"
#include "support/MessageLog.h"
#include "support/StreamedIds.h"

#include <QByteArray>
#include <QHashSeed>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using processfiltertest::filter;
using processfiltertest::ids;
using processfiltertest::rule;
using processfiltertest::trace;
using testsupport::MessageLog;
using testsupport::streamedIds;

constexpr int name = FilterSettings::ProcessName;
constexpr int communicator = FilterSettings::ProcessCommunicator;
const std::vector<int> everyProcess { 0, 1, 2, 3, 4, 5 };

TEST(ProcessFilterRules, OneRuleFilters)
{
    struct Row {
        const char* what;
        QVariantHash rule;
        std::vector<int> expected;
    };
    const QVariantHash evenAndOdd { { "even", 21 }, { "odd", 22 } };
    const std::vector<Row> rows {
        // Names by pattern, ignoring case; negated tests take the rest.
        { "contains", rule(name, FilterSettings::Contains, "RANK"), { 0, 1, 2, 3 } },
        { "does not contain", rule(name, FilterSettings::DoesNotContain, "rank"), { 4, 5 } },
        { "is equal to", rule(name, FilterSettings::IsEqualTo, "Rank 1"), { 1 } },
        { "is not equal to", rule(name, FilterSettings::IsNotEqualTo, "rank 1"), { 0, 2, 3, 4, 5 } },
        { "begins with", rule(name, FilterSettings::BeginsWith, "rank 1"), { 1, 3 } },
        { "ends with", rule(name, FilterSettings::EndsWith, "0"), { 0, 3 } },
        { "no test for names", rule(name, FilterSettings::IsInRange, "rank"), {} },
        { "negated test for no names", rule(name, FilterSettings::IsNotInRange, "rank"), everyProcess },
        { "pattern that is a list", rule(name, FilterSettings::Contains, QVariantList { "rank" }), {} },
        { "negated, pattern that is a list", rule(name, FilterSettings::DoesNotContain, QVariantList {}),
            everyProcess },
        // Name lists: name and id must both still agree.
        { "in list", rule(name, FilterSettings::IsInList, QVariantHash { { "rank 2", 2 }, { "worker", 5 } }),
            { 2, 5 } },
        { "id now named otherwise", rule(name, FilterSettings::IsInList, QVariantHash { { "rank 2", 3 } }), {} },
        { "name now under another id", rule(name, FilterSettings::IsInList, QVariantHash { { "worker", 9 } }), {} },
        { "id that is no number", rule(name, FilterSettings::IsInList, QVariantHash { { "rank 0", "x" } }), {} },
        { "not in an empty list", rule(name, FilterSettings::IsNotInList, QVariantHash {}), everyProcess },
        { "not in list", rule(name, FilterSettings::IsNotInList, QVariantHash { { "rank 0", 0 } }), { 1, 2, 3, 4, 5 } },
        // Communicators: members of listed communicators that still carry
        // the name; a group of the same name that is no communicator counts
        // for nothing.
        { "communicator", rule(communicator, FilterSettings::IsInList, QVariantHash { { "even", 21 } }), { 0, 2 } },
        { "communicators", rule(communicator, FilterSettings::IsInList, evenAndOdd), { 0, 1, 2, 3 } },
        { "not in communicator", rule(communicator, FilterSettings::IsNotInList, QVariantHash { { "even", 21 } }),
            { 1, 3, 4, 5 } },
        { "group that is no communicator",
            rule(communicator, FilterSettings::IsInList, QVariantHash { { "even", 30 } }), {} },
        { "communicator named otherwise", rule(communicator, FilterSettings::IsInList, QVariantHash { { "odd", 21 } }),
            {} },
        { "communicator by pattern", rule(communicator, FilterSettings::Contains, "even"), {} },
        { "communicator by negated pattern", rule(communicator, FilterSettings::DoesNotContain, "even"), everyProcess },
    };
    const ContextData context = trace();
    const ProcessFilterSettings settings;
    for (const Row& row : rows) {
        const ProcessSelection selection
            = settings.effectiveProcessSelection(context, filter(row.what, 0, { row.rule }));
        EXPECT_EQ(ids(selection.processes), row.expected) << row.what;
        EXPECT_EQ(selection.selectedProcesses, selection.processes) << row.what;
        EXPECT_EQ(selection.name, row.what);
    }
}

TEST(ProcessFilterRules, RulesCombine)
{
    struct Row {
        const char* what;
        QVariantHash filter;
        std::vector<int> expected;
    };
    const QVariantHash rank = rule(name, FilterSettings::Contains, "rank");
    const QVariantHash startsWithOne = rule(name, FilterSettings::BeginsWith, "rank 1");
    const QVariantHash rankZero = rule(name, FilterSettings::IsInList, QVariantHash { { "rank 0", 0 } });
    const QVariantHash odd = rule(communicator, FilterSettings::IsInList, QVariantHash { { "odd", 22 } });
    QVariantHash untyped = filter("untyped", 0, { rankZero, odd });
    untyped.remove("type");
    const std::vector<Row> rows {
        { "all rules", filter("", 0, { rank, startsWithOne }), { 1, 3 } },
        { "one rule", filter("", 1, { rankZero, odd }), { 0, 1, 3 } },
        { "any other type", filter("", -1, { rankZero, odd }), { 0, 1, 3 } },
        // One default for all kinds: without "type" one rule suffices.
        { "no type", untyped, { 0, 1, 3 } },
        { "no rules", filter("", 0, {}), {} },
        { "no rules key", QVariantHash { { "type", 0 } }, {} },
        // Rules of other kinds are kept in the filter but not evaluated.
        { "rule of another kind", filter("", 0, { rank, rule(FilterSettings::FunctionName, 2, "x") }), { 0, 1, 2, 3 } },
        { "unknown rule type", filter("", 0, { rank, rule(599, FilterSettings::IsInList, QVariantHash {}) }),
            { 0, 1, 2, 3 } },
        { "rule that is no hash", filter("", 0, { rank, QString("rank") }), { 0, 1, 2, 3 } },
        // An own rule without data selects nothing, which with "all rules"
        // leaves nothing.
        { "rule without data", filter("", 0, { rank, QVariantHash { { "ruleType", name }, { "ruleTest", 2 } } }), {} },
    };
    const ContextData context = trace();
    const ProcessFilterSettings settings;
    for (const Row& row : rows)
        EXPECT_EQ(ids(settings.effectiveProcessSelection(context, row.filter).processes), row.expected) << row.what;
}

TEST(ProcessFilterRules, RuleSetsBeforeTheTraceLimitsThem)
{
    const ContextData context = trace();
    using Set = CompressedSet<int>;
    // A negated rule holds every other int, kept as ranges.
    const Set notRankZero = ProcessFilterSettings::effectiveProcessSelectionFromRule(
        context, rule(name, FilterSettings::IsNotInList, QVariantHash { { "rank 0", 0 } }));
    EXPECT_EQ(notRankZero, Set::fromValues({ 0 }).complement());
    EXPECT_EQ(notRankZero.ranges().size(), 2u);

    EXPECT_TRUE(ProcessFilterSettings::effectiveProcessSelectionFromRule(context, QString("rank")).isEmpty());
    MessageLog log;
    EXPECT_TRUE(ProcessFilterSettings::effectiveProcessSelectionFromRule(
        context, rule(599, FilterSettings::IsNotInList, QVariantHash {}))
                    .isEmpty());
    EXPECT_EQ(log.lines(), QStringList { "Unknown process rule type 599" });
}

TEST(ProcessFilterSelections, EveryFilterBehindTheEntryOfNoFilter)
{
    const ContextData context = trace();
    ProcessFilterSettings settings;
    const ProcessSelections none = settings.restoreSelection(context);
    ASSERT_EQ(none.entries.size(), 1);
    EXPECT_EQ(none.entries[0].name, "None");
    EXPECT_EQ(ids(none.entries[0].processes), everyProcess);
    EXPECT_EQ(ids(none.entries[0].selectedProcesses), everyProcess);
    EXPECT_EQ(none.current, 0);

    settings.appendFilter("trace", filter("ranks", 0, { rule(name, FilterSettings::Contains, "rank") }));
    settings.appendFilter("trace", filter("workers", 0, { rule(name, FilterSettings::Contains, "worker") }));
    settings.appendFilter("other", filter("elsewhere", 0, {}));
    settings.setActiveFilter("trace", 1);
    const ProcessSelections two = settings.restoreSelection(context);
    ASSERT_EQ(two.entries.size(), 3);
    EXPECT_EQ(two.entries[0], none.entries[0]);
    EXPECT_EQ(two.entries[1].name, "ranks");
    EXPECT_EQ(ids(two.entries[1].processes), (std::vector<int> { 0, 1, 2, 3 }));
    EXPECT_EQ(two.entries[2].name, "workers");
    EXPECT_EQ(ids(two.entries[2].processes), (std::vector<int> { 4, 5 }));
    EXPECT_EQ(two.current, 2);

    settings.removeFilter("trace", 1);
    const ProcessSelections afterRemoval = settings.restoreSelection(context);
    EXPECT_EQ(afterRemoval.entries.size(), 2);
    EXPECT_EQ(afterRemoval.current, 0);
}

TEST(ProcessFilterSelections, CommunicatorListsAreMatchedAgainOnLoading)
{
    const ContextData context = trace();
    const ProcessFilterSettings settings;
    // "even" was 5 when the rule was made; "gone" is no longer there and
    // "node" is a group but no communicator.
    const QVariantHash stored = rule(
        communicator, FilterSettings::IsNotInList, QVariantHash { { "even", 5 }, { "gone", 7 }, { "node", 40 } });
    QVariantHash expected = stored;
    expected.insert("ruleData", QVariantHash { { "even", 21 } });
    EXPECT_EQ(settings.sanitizeRule(context, stored), QVariant(expected));

    const std::vector<QVariant> unchanged {
        rule(name, FilterSettings::IsInList, QVariantHash { { "gone", 7 } }),
        rule(communicator, FilterSettings::Contains, "even"),
        rule(communicator, FilterSettings::IsInList, "even"),
        QVariantHash { { "ruleType", communicator }, { "ruleData", QVariantHash { { "even", 5 } } } },
        QString("rule"),
    };
    for (const QVariant& rule : unchanged)
        EXPECT_EQ(settings.sanitizeRule(context, rule), rule) << rule.toString().toStdString();
}

QVariantHash legacyState(const QVariantHash& filters, const QVariant& current)
{
    QVariantHash old { { "filters", filters } };
    if (current.isValid())
        old.insert("currentFilter", current);
    return { { "selection", old } };
}

struct ConvertedFilter {
    QString description;
    QVariantHash nameToId;
    friend bool operator==(const ConvertedFilter&, const ConvertedFilter&) = default;
    friend std::ostream& operator<<(std::ostream& out, const ConvertedFilter& filter)
    {
        out << filter.description.toStdString() << " {";
        for (auto it = filter.nameToId.cbegin(); it != filter.nameToId.cend(); ++it)
            out << " " << it.key().toStdString() << ": " << it.value().toInt();
        return out << " }";
    }
};

// The filters of "trace" after one restoreSelection, each checked to be a
// single "is in list" name rule, and the active one.
std::pair<std::vector<ConvertedFilter>, int> converted(ProcessFilterSettings& settings)
{
    settings.restoreSelection(trace());
    std::vector<ConvertedFilter> filters;
    for (int i = 0; i < settings.filterCount("trace"); ++i) {
        const QVariantHash stored = settings.filter("trace", i);
        const QVariantList rules = stored.value("rules").toList();
        EXPECT_EQ(stored.value("type"), QVariant(0));
        EXPECT_EQ(rules.size(), 1);
        const QVariantHash rule = rules.value(0).toHash();
        EXPECT_EQ(rule.value("ruleType"), QVariant(FilterSettings::ProcessName));
        EXPECT_EQ(rule.value("ruleTest"), QVariant(FilterSettings::IsInList));
        filters.push_back({ stored.value("description").toString(), rule.value("ruleData").toHash() });
    }
    return { filters, settings.activeFilter("trace") };
}

TEST(LegacyProcessFilters, StoredIdSetsBecomeNameLists)
{
    const int lowest = std::numeric_limits<int>::min();
    const int highest = std::numeric_limits<int>::max();
    struct Row {
        const char* what;
        QVariantHash state;
        std::vector<ConvertedFilter> expected;
        int active;
    };
    const QVariantHash rankZero { { "rank 0", 0 } };
    const QVariantHash everyName { { "rank 0", 0 }, { "rank 1", 1 }, { "rank 2", 2 }, { "rank 10", 3 },
        { "worker", 5 } };
    const std::vector<Row> rows {
        // Natural order: "rank 2" is the first filter, so the current one.
        { "natural order",
            legacyState({ { "rank 10", streamedIds({ 3, 3 }) }, { "rank 2", streamedIds({ 2, 2 }) } }, 1),
            { { "rank 2", { { "rank 2", 2 } } }, { "rank 10", { { "rank 10", 3 } } } }, 0 },
        { "second current",
            legacyState({ { "rank 10", streamedIds({ 3, 3 }) }, { "rank 2", streamedIds({ 2, 2 }) } }, 2),
            { { "rank 2", { { "rank 2", 2 } } }, { "rank 10", { { "rank 10", 3 } } } }, 1 },
        { "no current filter", legacyState({ { "a", streamedIds({ 0, 0 }) } }, {}), {}, -1 },
        { "current out of range", legacyState({ { "a", streamedIds({ 0, 0 }) } }, 5), { { "a", rankZero } }, -1 },
        { "current that is no number", legacyState({ { "a", streamedIds({ 0, 0 }) } }, "one"), { { "a", rankZero } },
            -1 },
        // A filter of processes the trace lacks makes none, but counts.
        { "only unknown processes",
            legacyState({ { "a", streamedIds({ 100, 200 }) }, { "b", streamedIds({ 0, 0 }) } }, 2),
            { { "b", rankZero } }, 0 },
        { "shared name keeps the larger id", legacyState({ { "w", streamedIds({ 4, 5 }) } }, 1),
            { { "w", { { "worker", 5 } } } }, 0 },
        { "every int", legacyState({ { "all", streamedIds({ lowest, highest }) } }, 1), { { "all", everyName } }, 0 },
        { "filters that are no map", { { "selection", QVariantHash { { "filters", 3 }, { "currentFilter", 1 } } } }, {},
            -1 },
        { "legacy value that is no map", { { "selection", QString("x") } }, {}, -1 },
    };
    for (const Row& row : rows) {
        ProcessFilterSettings settings;
        settings.restoreState(row.state);
        const auto [filters, active] = converted(settings);
        EXPECT_EQ(filters, row.expected) << row.what;
        EXPECT_EQ(active, row.active) << row.what;
    }
}

TEST(LegacyProcessFilters, BadFiltersAreSkippedWithAMessage)
{
    ProcessFilterSettings settings;
    settings.restoreState(
        legacyState({ { "text", QString("0,1") }, { "odd bounds", streamedIds({ 1, 2, 3 }) },
                        { "unsorted", streamedIds({ 3, 3, 1, 1 }) }, { "zero", streamedIds({ 0, 0 }) } },
            4));
    MessageLog log;
    const auto [filters, active] = converted(settings);
    EXPECT_EQ(filters, (std::vector<ConvertedFilter> { { "zero", { { "rank 0", 0 } } } }));
    EXPECT_EQ(active, 0);
    EXPECT_EQ(log.lines(),
        (QStringList { "Could not convert legacy filter \"odd bounds\"", "Could not convert legacy filter \"text\"",
            "Could not convert legacy filter \"unsorted\"" }));
}

TEST(LegacyProcessFilters, ConvertedOnceBehindExistingFilters)
{
    ProcessFilterSettings settings;
    settings.restoreState(legacyState({ { "old", streamedIds({ 1, 1 }) } }, 1));
    settings.appendFilter("trace", filter("kept", 0, {}));
    const ContextData context = trace();
    const ProcessSelections first = settings.restoreSelection(context);
    EXPECT_FALSE(settings.oldSelection().isValid());
    const ProcessSelections second = settings.restoreSelection(context);
    EXPECT_EQ(first, second);
    ASSERT_EQ(second.entries.size(), 3);
    EXPECT_EQ(second.entries[1].name, "kept");
    EXPECT_EQ(second.entries[2].name, "old");
    EXPECT_EQ(ids(second.entries[2].processes), std::vector<int> { 1 });
    EXPECT_EQ(second.current, 2);
}

TEST(ProcessGroupWalk, GroupsStandForTheirSubGroupsProcesses)
{
    struct Row {
        int group;
        QList<int> expected;
        bool loops;
    };
    const std::vector<Row> rows {
        { 21, { 0, 2 }, false },
        { 40, { 0, 1, 2, 3 }, true },
        { 42, { 0, 1, 2, 3 }, true },
        { 99, {}, false },
    };
    const ContextData context = trace();
    for (const Row& row : rows) {
        MessageLog log({ QtWarningMsg });
        EXPECT_EQ(ProcessFilterSettings::processesOfGroup(context, row.group), row.expected) << row.group;
        // Two links lead back up; the walk says so once.
        EXPECT_EQ(log.lines().size(), row.loops ? 1 : 0) << row.group;
    }
    MessageLog log({ QtWarningMsg });
    ProcessFilterSettings::processesOfGroup(context, 40);
    EXPECT_EQ(log.lines(),
        QStringList { "Process group 41 leads back to group 40 through its sub-groups; each group is taken once" });
}

// Hash order changes from run to run; filters, selections and messages must
// not follow it.
TEST(ProcessFilterSelections, SameResultInEveryRun)
{
    const auto run = [] {
        const ContextData context = trace();
        ProcessFilterSettings settings;
        QVariantHash legacyFilters;
        for (int i = 0; i < 12; ++i)
            legacyFilters.insert(QString("rank %1").arg(i), streamedIds({ i % 6, i % 6 }));
        settings.restoreState(legacyState(legacyFilters, 7));
        settings.restoreSelection(context);
        settings.appendFilter("trace",
            filter("lists", 1,
                { rule(name, FilterSettings::IsInList, QVariantHash { { "worker", 4 }, { "worker ", 5 } }),
                    rule(communicator, FilterSettings::IsNotInList, QVariantHash { { "odd", 22 } }) }));
        MessageLog log({ QtWarningMsg });
        const QList<int> group = ProcessFilterSettings::processesOfGroup(context, 41);
        return std::make_tuple(settings.saveState(), settings.restoreSelection(context), group, log.lines());
    };
    const auto first = run();
    EXPECT_EQ(std::get<1>(first).current, 7);
    for (int i = 0; i < 5; ++i) {
        QHashSeed::resetRandomGlobalSeed();
        EXPECT_TRUE(run() == first);
    }
}

} // namespace
