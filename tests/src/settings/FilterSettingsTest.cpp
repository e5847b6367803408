// The filter settings base: the five kinds as settings categories, their
// per-trace filter tables through saveState/restoreState and the settings
// file, stored states that are malformed, old, over the rule cap or hold
// rules of unknown kinds, and the shared rule tests for names and sizes.

#include "settings/CollectiveFilterSettings.h"
#include "settings/FunctionFilterSettings.h"
#include "settings/IOFilterSettings.h"
#include "settings/MessageFilterSettings.h"
#include "settings/ProcessFilterSettings.h"

#include "query/context/ContextData.h"
#include "support/MessageLog.h"
#include "support/SettingsCategoryChecks.h"

#include <QHashSeed>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

using testsupport::MessageLog;
using RuleTest = FilterSettings::RuleTest;

constexpr location_t largest = std::numeric_limits<location_t>::max();

QVariantHash rule(int type, int test, const QVariant& data)
{
    return { { "ruleType", type }, { "ruleTest", test }, { "ruleData", data } };
}

QVariantHash filter(const QString& description, int type, const QVariantList& rules)
{
    return { { "description", description }, { "type", type }, { "rules", rules } };
}

QVariantHash block(const QVariant& active, const QVariantList& filters)
{
    return { { "activeFilter", active }, { "filters", filters } };
}

QVariantList manyRules(int count)
{
    QVariantList rules;
    for (int i = 0; i < count; ++i)
        rules.append(rule(FilterSettings::ProcessName, FilterSettings::Contains, QString::number(i)));
    return rules;
}

// Exposes what the kinds' evaluations use.
class EvaluatingProcessFilter : public ProcessFilterSettings {
public:
    using FilterSettings::evaluatedRules;
};

TEST(FilterSettings, KindsDescribeThemselves)
{
    struct Row {
        std::function<std::unique_ptr<FilterSettings>()> make;
        const char* title;
        const char* storageName;
        FilterSettings::RuleKind kind;
        bool hasFilterChanged;
    };
    const std::vector<Row> rows {
        { [] { return std::make_unique<ProcessFilterSettings>(); }, "Processes", "ProcessFilter",
            FilterSettings::ProcessRules, false },
        { [] { return std::make_unique<FunctionFilterSettings>(); }, "Functions", "FunctionFilters",
            FilterSettings::FunctionRules, false },
        { [] { return std::make_unique<MessageFilterSettings>(); }, "Messages", "MessageFilter",
            FilterSettings::MessageRules, true },
        { [] { return std::make_unique<CollectiveFilterSettings>(); }, "Collective Operations", "CollectiveFilter",
            FilterSettings::CollectiveRules, true },
        { [] { return std::make_unique<IOFilterSettings>(); }, "I/O Events", "IOFilter", FilterSettings::IORules,
            true },
    };
    for (const Row& row : rows) {
        const std::unique_ptr<FilterSettings> settings = row.make();
        EXPECT_EQ(settings->title(), row.title);
        EXPECT_EQ(settings->storageName(), row.storageName);
        EXPECT_EQ(settings->category(), BaseSettings::Filters);
        EXPECT_EQ(settings->ruleKind(), row.kind);
        EXPECT_TRUE(settings->defaultState().isEmpty());
        EXPECT_TRUE(settings->saveState().isEmpty());
        EXPECT_FALSE(settings->isModified());
        EXPECT_EQ(settings->metaObject()->indexOfSignal("filterChanged()") >= 0, row.hasFilterChanged)
            << row.storageName;
    }
}

TEST(FilterSettings, SavedFiltersComeBackPerTrace)
{
    FunctionFilterSettings edited;
    const QVariantHash mpi = filter("MPI", 0,
        { rule(FilterSettings::FunctionName, FilterSettings::BeginsWith, "MPI_"),
            rule(FilterSettings::FunctionInvocations, FilterSettings::IsGreaterThan, 10) });
    const QVariantHash io = filter("I/O", 1, { rule(FilterSettings::FunctionName, FilterSettings::Contains, "read") });
    edited.appendFilter("trace-a", mpi);
    edited.appendFilter("trace-a", io);
    edited.setActiveFilter("trace-a", 1);
    edited.appendFilter("trace-b", io);
    edited.replaceFilter("trace-c", 0, mpi);

    for (const testsupport::SavedState& row : testsupport::savedStates(edited)) {
        FunctionFilterSettings restored;
        restored.restoreState(row.state);
        for (const QString traceId : { "trace-a", "trace-b", "trace-c" }) {
            ASSERT_EQ(restored.filterCount(traceId), edited.filterCount(traceId)) << row.via;
            EXPECT_EQ(restored.activeFilter(traceId), edited.activeFilter(traceId)) << row.via;
            for (int i = 0; i < edited.filterCount(traceId); ++i)
                EXPECT_EQ(restored.filter(traceId, i), edited.filter(traceId, i)) << row.via;
        }
        EXPECT_EQ(restored.activeFilter("trace-a"), 1);
        EXPECT_FALSE(restored.isModified()) << row.via;
        EXPECT_EQ(restored.saveState(), edited.saveState()) << row.via;
    }
}

TEST(FilterSettings, RestoresStoredStatesAsTheyCome)
{
    const QVariantHash a = filter("a", 0, {});
    const QVariantHash b = filter("b", 1, {});
    const QVariantHash c = filter("c", 0, {});
    const QVariantHash existing { { "old", block(0, { a }) } };

    struct Row {
        const char* what;
        QVariantHash state;
        // Trace id -> expected descriptions and active index.
        std::vector<std::tuple<QString, QStringList, int>> expected;
    };
    const std::vector<Row> rows {
        { "empty state keeps the table", {}, { { "old", { "a" }, 0 } } },
        { "old format keeps the table", { { "selection", 7 }, { "new", block(0, { b }) } }, { { "old", { "a" }, 0 } } },
        { "deciding block without filters",
            { { "a-trace", QVariantHash { { "activeFilter", 0 } } }, { "b-trace", block(0, { b }) } },
            { { "old", { "a" }, 0 } } },
        { "deciding block without active index",
            { { "a-trace", QVariantHash { { "filters", QVariantList {} } } }, { "b-trace", block(0, { b }) } },
            { { "old", { "a" }, 0 } } },
        { "deciding block is no hash", { { "a-trace", 5 }, { "b-trace", block(0, { b }) } },
            { { "old", { "a" }, 0 } } },
        { "active past the end", { { "t", block(3, { a, b, c }) } }, { { "t", { "a", "b", "c" }, -1 } } },
        { "negative active", { { "t", block(-5, { a, b, c }) } }, { { "t", { "a", "b", "c" }, -1 } } },
        { "active filter is no hash", { { "t", block(2, { a, b, 17 }) } }, { { "t", { "a", "b" }, -1 } } },
        { "active follows its filter past a dropped one", { { "t", block(2, { 17, a, b }) } },
            { { "t", { "a", "b" }, 1 } } },
        { "second block is a number", { { "a-trace", block(0, { a }) }, { "b-trace", 42 } },
            { { "a-trace", { "a" }, 0 }, { "b-trace", {}, -1 }, { "old", {}, -1 } } },
        { "filter over the rule cap", { { "t", block(1, { a, filter("big", 0, manyRules(1001)), b }) } },
            { { "t", { "a", "b" }, -1 } } },
        { "filter at the rule cap", { { "t", block(0, { filter("full", 0, manyRules(1000)) }) } },
            { { "t", { "full" }, 0 } } },
    };
    for (const Row& row : rows) {
        ProcessFilterSettings settings;
        settings.restoreState(existing);
        settings.restoreState(row.state);
        for (const auto& [traceId, descriptions, active] : row.expected) {
            QStringList restored;
            for (int i = 0; i < settings.filterCount(traceId); ++i)
                restored.append(settings.filter(traceId, i).value("description").toString());
            EXPECT_EQ(restored, descriptions) << row.what << " " << traceId.toStdString();
            EXPECT_EQ(settings.activeFilter(traceId), active) << row.what << " " << traceId.toStdString();
        }
    }
}

TEST(FilterSettings, EveryTraceOfAnAcceptedStateGetsARecord)
{
    ProcessFilterSettings settings;
    settings.restoreState({ { "a", block(0, {}) }, { "b", "text" } });
    EXPECT_EQ(settings.saveState(), (QVariantHash { { "a", block(-1, {}) }, { "b", block(-1, {}) } }));
}

TEST(FilterSettings, OldFormatIsKeptForConversionAndNeverWritten)
{
    MessageFilterSettings settings;
    const QVariant old = QVariantHash { { "tags", QVariantList { 1, 2 } } };
    settings.restoreState({ { "selection", old } });
    EXPECT_EQ(settings.oldSelection(), old);
    EXPECT_TRUE(settings.saveState().isEmpty());

    settings.appendFilter("t", filter("f", 0, {}));
    settings.clear();
    EXPECT_TRUE(settings.saveState().isEmpty());
    EXPECT_EQ(settings.oldSelection(), old);
}

TEST(FilterSettings, EmptyStateOfAnotherObjectDoesNotClear)
{
    ProcessFilterSettings empty;
    ProcessFilterSettings settings;
    settings.appendFilter("t", filter("f", 0, {}));
    settings.restoreState(empty.saveState());
    EXPECT_EQ(settings.filterCount("t"), 1);
}

TEST(FilterSettings, WrongTypedStoredValuesReadAsDefaults)
{
    const QVariantHash good = block(0, { filter("a", 0, {}) });
    testsupport::expectWrongTypedValuesRead<ProcessFilterSettings>({
        { "block as number", { { "a", good }, { "b", 3 } },
            [](const ProcessFilterSettings& s) { return s.filterCount("a") == 1 && s.filterCount("b") == 0; } },
        { "filters as text", { { "a", good }, { "b", QVariantHash { { "activeFilter", 0 }, { "filters", "x" } } } },
            [](const ProcessFilterSettings& s) { return s.filterCount("b") == 0; } },
        { "active index as text", { { "a", block("first", { filter("a", 0, {}) }) } },
            [](const ProcessFilterSettings& s) { return s.filterCount("a") == 1 && s.activeFilter("a") == -1; } },
        { "filter as number", { { "a", block(1, { 5, filter("a", 0, {}) }) } },
            [](const ProcessFilterSettings& s) { return s.filterCount("a") == 1 && s.activeFilter("a") == 0; } },
    });
}

TEST(FilterSettings, RestoreDecidesTheSameWayInEveryRun)
{
    // Only the block of the smallest trace id decides; the hash order of a
    // run must not.
    std::optional<QVariantHash> first;
    for (int run = 0; run < 20; ++run) {
        QHashSeed::resetRandomGlobalSeed();
        QVariantHash state;
        for (int i = 0; i < 8; ++i)
            state.insert(QString("trace-%1").arg(i), block(0, { filter(QString::number(i), 0, {}) }));
        state.insert("trace-4", QVariantHash { { "filters", QVariantList {} } });
        ProcessFilterSettings settings;
        settings.restoreState(state);
        if (!first)
            first = settings.saveState();
        EXPECT_EQ(settings.saveState(), *first) << run;
    }
    EXPECT_EQ(first->size(), 8);
}

TEST(FilterSettings, RulesOfUnknownKindsAreKeptButNotEvaluated)
{
    const QVariantHash known = rule(FilterSettings::ProcessName, FilterSettings::Contains, "rank");
    const QVariantHash message = rule(FilterSettings::MessageTag, FilterSettings::IsInList, QVariantHash());
    const QVariantHash future = rule(599, 13, "x");
    const QVariantHash typeless { { "ruleTest", 2 } };
    const QVariantHash stored = filter("mixed", 0, { known, message, future, typeless, "not a rule" });

    const ContextData context;
    EvaluatingProcessFilter settings;
    MessageLog log({ QtDebugMsg });
    const QVariantHash cleaned = settings.sanitizeFilter(context, stored).toHash();
    EXPECT_EQ(cleaned.value("rules").toList(), stored.value("rules").toList());

    // Saved and restored, the rules are all still there.
    settings.appendFilter("t", cleaned);
    EvaluatingProcessFilter restored;
    restored.restoreState(testsupport::throughSettingsFile(settings));
    EXPECT_EQ(restored.filter("t", 0).value("rules").toList().size(), 5);

    const QList<QVariantHash> evaluated = restored.evaluatedRules(restored.filter("t", 0));
    EXPECT_EQ(evaluated, QList<QVariantHash> { known });
}

TEST(FilterSettings, StoredFilterOverTheRuleCapIsRefusedWithAMessage)
{
    ContextData context;
    context.traceId = "t";
    IOFilterSettings settings;
    MessageLog log({ QtWarningMsg });
    EXPECT_FALSE(settings.sanitizeFilter(context, filter("big", 0, manyRules(5000))).isValid());
    EXPECT_FALSE(settings.loadFilter(context, filter("big", 0, manyRules(1001))));
    EXPECT_EQ(settings.filterCount("t"), 0);
    ASSERT_EQ(log.lines().size(), 2);
    EXPECT_TRUE(log.lines().first().contains("Refusing filter")) << log.lines().first().toStdString();
    EXPECT_TRUE(log.lines().first().contains("5000"));
}

TEST(FilterSettings, RuleTestGroups)
{
    for (int test = -1; test <= 13; ++test) {
        const bool positive = FilterSettings::isPositiveRuleTest(test);
        const bool negated = FilterSettings::isNegatedRuleTest(test);
        EXPECT_FALSE(positive && negated) << test;
        EXPECT_EQ(positive || negated, test >= 0 && test <= 12) << test;
        EXPECT_EQ(FilterSettings::ruleTestText(test).isEmpty(), !(positive || negated)) << test;
        EXPECT_EQ(FilterSettings::applyRuleTest(test, true),
            positive      ? std::optional(true)
                : negated ? std::optional(false)
                          : std::nullopt)
            << test;
    }
    EXPECT_EQ(FilterSettings::ruleTestText(FilterSettings::IsNotInList), "is not in list");
    EXPECT_EQ(FilterSettings::ruleTypeText(FilterSettings::IOATTRIBUTE), "Attribute");
    EXPECT_EQ(FilterSettings::ruleTypeText(204), "Number of Invocations per Process");
    EXPECT_FALSE(FilterSettings::isKnownRuleType(209));
    EXPECT_FALSE(FilterSettings::isKnownRuleType(100));
}

TEST(FilterSettings, CombinationOfRules)
{
    EXPECT_EQ(FilterSettings::combination({ { "type", 0 } }), FilterSettings::AllRules);
    EXPECT_EQ(FilterSettings::combination({ { "type", 0.0 } }), FilterSettings::AllRules);
    EXPECT_EQ(FilterSettings::combination({ { "type", 1 } }), FilterSettings::AnyRule);
    EXPECT_EQ(FilterSettings::combination({ { "type", -1 } }), FilterSettings::AnyRule);
    EXPECT_EQ(FilterSettings::combination({}), FilterSettings::AnyRule);
}

TEST(FilterSettings, StringRuleTests)
{
    struct Row {
        const char* text;
        const char* pattern;
        RuleTest test;
        bool matches;
        bool logs;
    };
    const std::vector<Row> rows {
        { "MPI_Send", "mpi_", FilterSettings::BeginsWith, true, false },
        { "MPI_Send", "SEND", FilterSettings::EndsWith, true, false },
        { "MPI_Send", "mpi_send", FilterSettings::IsEqualTo, true, false },
        { "MPI_Send", "mpi_send", FilterSettings::IsNotEqualTo, true, false },
        { "MPI_Send", "i_s", FilterSettings::Contains, true, false },
        { "MPI_Send", "i_s", FilterSettings::DoesNotContain, true, false },
        { "MPI_Send", "recv", FilterSettings::Contains, false, false },
        { "MPI_Send", "send", FilterSettings::BeginsWith, false, false },
        { "MPI_Send", "mpi_send", FilterSettings::IsInList, false, true },
        { "MPI_Send", "mpi_send", FilterSettings::IsGreaterThan, false, true },
        { "MPI_Send", "x", static_cast<RuleTest>(-3), false, true },
    };
    for (const Row& row : rows) {
        MessageLog log({ QtDebugMsg });
        EXPECT_EQ(FilterSettings::stringRuleTestMatches(row.text, row.pattern, row.test), row.matches)
            << row.pattern << " " << row.test;
        EXPECT_EQ(log.lines(), row.logs ? QStringList { "Invalid rule test for string matching" } : QStringList())
            << row.pattern << " " << row.test;
    }
}

TEST(FilterSettings, SizeRuleSelections)
{
    using Sizes = std::vector<location_t>;
    const Sizes every { 0, largest };
    struct Row {
        RuleTest test;
        QVariant value;
        Sizes expected;
        bool logs;
    };
    const std::vector<Row> rows {
        { FilterSettings::IsGreaterThan, "0", { 1, largest }, false },
        { FilterSettings::IsGreaterThan, "4k", { 4001, largest }, false },
        { FilterSettings::IsGreaterThan, "18446744073709551615", {}, false },
        { FilterSettings::IsLessThan, "0", {}, false },
        { FilterSettings::IsLessThan, "1", { 0, 0 }, false },
        { FilterSettings::IsLessThan, "1KiB", { 0, 1023 }, false },
        { FilterSettings::IsEqualTo, "12", { 12, 12 }, false },
        { FilterSettings::IsNotEqualTo, "0", { 1, largest }, false },
        { FilterSettings::IsNotEqualTo, "18446744073709551615", { 0, largest - 1 }, false },
        { FilterSettings::IsNotEqualTo, "7", { 0, 6, 8, largest }, false },
        { FilterSettings::IsEqualTo, "twelve", every, false },
        { FilterSettings::IsEqualTo, "18446744073709551616", every, false },
        { FilterSettings::IsInList, "12", every, true },
        { FilterSettings::MatchesExpression, "1-4,8", { 1, 4, 8, 8 }, false },
    };
    for (const Row& row : rows) {
        MessageLog log({ QtDebugMsg });
        EXPECT_EQ(FilterSettings::convertDataSizeSelection(row.test, row.value), row.expected)
            << row.test << " " << row.value.toString().toStdString();
        EXPECT_EQ(log.lines().size(), row.logs ? 1 : 0) << row.test;
    }

    // The "is in list" rule, cleaned, reads its value as an expression.
    const auto [test, value] = FilterSettings::sanitizeDataSizeRule(FilterSettings::IsInList, "12");
    EXPECT_EQ(test, FilterSettings::MatchesExpression);
    EXPECT_EQ(FilterSettings::convertDataSizeSelection(test, value), (Sizes { 12, 12 }));
}

TEST(FilterSettings, SanitizedSizeRules)
{
    struct Row {
        RuleTest test;
        QVariant value;
        RuleTest expectedTest;
        QVariant expectedValue;
    };
    const QVariant none = QVariant::fromValue<qulonglong>(0);
    const QVariant all = QVariant::fromValue<qulonglong>(largest);
    const std::vector<Row> rows {
        { FilterSettings::IsLessThan, "lots", FilterSettings::IsLessThan, all },
        { FilterSettings::IsLessThan, "3M", FilterSettings::IsLessThan, "3M" },
        { FilterSettings::IsEqualTo, "lots", FilterSettings::IsEqualTo, none },
        { FilterSettings::IsGreaterThan, "lots", FilterSettings::IsGreaterThan, none },
        { FilterSettings::IsNotEqualTo, "5", FilterSettings::IsNotEqualTo, "5" },
        { FilterSettings::IsEqualTo, QVariantList { 1, 2 }, FilterSettings::IsEqualTo, QString() },
        { FilterSettings::IsEqualTo, QVariant(), FilterSettings::IsEqualTo, QString() },
        { FilterSettings::IsInList, "1,2", FilterSettings::MatchesExpression, "1,2" },
        { static_cast<RuleTest>(-1), "1", FilterSettings::MatchesExpression, "1" },
        { FilterSettings::MatchesExpression, "1-", FilterSettings::MatchesExpression, "1-" },
    };
    for (const Row& row : rows) {
        const auto [test, value] = FilterSettings::sanitizeDataSizeRule(row.test, row.value);
        EXPECT_EQ(test, row.expectedTest) << row.test;
        EXPECT_EQ(value, row.expectedValue) << row.test << " " << row.value.toString().toStdString();
    }
}

} // namespace
