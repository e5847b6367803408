// Function filters without a server: the functions that name, list and
// call-path rules select, the cleaning of stored list rules against a trace,
// the server id kept per stored filter, and a registration that cannot be
// sent, which is reported and leaves the displays unfiltered; function
// filters of older settings converted into rules.

#include "settings/FunctionFilterSettings.h"
#include "settings/StateNameSettings.h"
#include "shared/TraceSession.h"

#include "query/context/ContextData.h"
#include "support/MessageLog.h"
#include "utils/QtVariantConversion.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using testsupport::MessageLog;
using Pairs = std::vector<std::pair<QString, int>>;

ContextData functionContext()
{
    ContextData context;
    context.traceId = "trace";
    const std::pair<int, const char*> functions[]
        = { { 1, "main" }, { 2, "compute_a" }, { 3, "Compute_B" }, { 5, "io_write" }, { 8, "dup" }, { 9, "dup" } };
    for (const auto& [id, name] : functions) {
        ContextData::State state;
        state.name = name;
        context.states.insert(id, state);
    }
    return context;
}

QVariantHash rule(int type, int test, const QVariant& data)
{
    return { { "ruleType", type }, { "ruleTest", test }, { "ruleData", data } };
}

QVariantHash filterOf(const QVariantList& rules, int type = 0)
{
    return { { "description", "f" }, { "type", type }, { "rules", rules } };
}

TEST(FunctionFilterRules, NameListAndPatternRulesSelectFunctionIds)
{
    struct Row {
        const char* what;
        QVariantHash rule;
        QVector<int> expected;
    };
    QVariantHash both = rule(201, 8, QVariantHash { { "main", 1 } });
    both.insert("ruleDataV2", utils::toVariant(Pairs { { "dup", 9 }, { "io_write", 5 } }));
    const std::vector<Row> rows {
        { "contains, any case", rule(201, 2, "COMPUTE"), { 2, 3 } },
        { "does not contain", rule(201, 3, "compute"), { 1, 5, 8, 9 } },
        { "is equal to", rule(201, 4, "Main"), { 1 } },
        { "is not equal to", rule(201, 5, "dup"), { 1, 2, 3, 5 } },
        { "begins with", rule(201, 6, "comp"), { 2, 3 } },
        { "ends with", rule(201, 7, "_b"), { 3 } },
        { "is in list: the stored ids", rule(201, 8, QVariantHash { { "x", 7 }, { "main", 1 } }), { 1, 7 } },
        { "is not in list: the same ids", rule(201, 9, QVariantHash { { "main", 1 } }), { 1 } },
        { "pairs are read before the hash", both, { 5, 9 } },
        { "list test without data", QVariantHash { { "ruleType", 201 }, { "ruleTest", 8 } }, {} },
        { "test that no text rule has", rule(201, 12, "main"), {} },
    };
    for (const Row& row : rows)
        EXPECT_EQ(FunctionFilterSettings::effectiveFunctionList(functionContext(), nullptr, row.rule), row.expected)
            << row.what;
}

TEST(FunctionFilterRules, PatternsMatchTheNamesTheUserGave)
{
    const ContextData context = functionContext();
    StateNameSettings names;
    names.setContext(&context);
    names.setStateName(context, 5, "write_compute", false);
    EXPECT_EQ(FunctionFilterSettings::effectiveFunctionList(context, &names, rule(201, 2, "compute")),
        (QVector<int> { 2, 3, 5 }));
}

TEST(FunctionFilterRules, ListRulesAreCleanedAgainstTheTrace)
{
    const ContextData context = functionContext();
    FunctionFilterSettings settings;

    // Names follow the trace's ids; a name the trace lacks goes.
    const QVariant cleaned
        = settings.sanitizeRule(context, rule(201, 8, QVariantHash { { "main", 40 }, { "gone", 2 } }));
    EXPECT_EQ(cleaned.toHash().value("ruleData").toHash(), (QVariantHash { { "main", 1 } }));
    EXPECT_TRUE(cleaned.toHash().value("hasConflict").toBool());

    // The pairs, which the evaluation reads first, are matched as well.
    QVariantHash withPairs = rule(201, 9, QVariantHash { { "io_write", 5 } });
    withPairs.insert("ruleDataV2", utils::toVariant(Pairs { { "io_write", 77 }, { "dup", 8 }, { "gone", 1 } }));
    const QVariantHash pairsCleaned = settings.sanitizeRule(context, withPairs).toHash();
    EXPECT_EQ(utils::fromVariant<Pairs>(pairsCleaned.value("ruleDataV2")), (Pairs { { "io_write", 5 }, { "dup", 8 } }));
    EXPECT_TRUE(pairsCleaned.value("hasConflict").toBool());

    // Rules that are no function-name list stay as they are.
    const QVariantHash text = rule(201, 2, QVariantHash { { "gone", 2 } });
    EXPECT_EQ(settings.sanitizeRule(context, text), QVariant(text));
    const QVariantHash callPath = rule(205, 8, QVariantHash { { "gone", 2 } });
    MessageLog log;
    EXPECT_EQ(settings.sanitizeRule(context, callPath), QVariant(callPath));
    EXPECT_TRUE(log.lines().join('\n').contains("Unknown rule type 205 with a list rule test"));
    EXPECT_EQ(settings.sanitizeRule(context, QVariant(3)), QVariant(3));
}

TEST(FunctionFilterServerIds, OneIdPerStoredFilterMinusOneUntilRegistered)
{
    FunctionFilterSettings settings;
    const QVariantHash block { { "activeFilter", 1 },
        { "filters", QVariantList { filterOf({}), filterOf({}), filterOf({}) } } };
    settings.restoreState({ { "t", block } });
    EXPECT_EQ(settings.filterCount("t"), 3);
    {
        MessageLog log;
        EXPECT_EQ(settings.serverFilterId("t", -1), 0);
        EXPECT_EQ(settings.serverFilterId("t", 2), -1);
        EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
        EXPECT_EQ(settings.serverFilterId("t", 3), -1);
        EXPECT_EQ(settings.serverFilterId("other", 0), -1);
        ASSERT_EQ(log.lines().size(), 2);
        EXPECT_EQ(log.lines()[0], "The requested filter 3 does not exist on the server (max filter ID: 2 )");
        EXPECT_EQ(log.lines()[1], "The requested filter 0 does not exist on the server (max filter ID: -1 )");
    }
    EXPECT_EQ(settings.registration("t"), FunctionFilterSettings::Registration::Pending);
    EXPECT_EQ(settings.requestFilterId("t"), std::nullopt);
    EXPECT_EQ(settings.registration("other"), FunctionFilterSettings::Registration::None);
    EXPECT_EQ(settings.requestFilterId("other"), 0u);

    settings.appendFilter("t", filterOf({}));
    EXPECT_EQ(settings.serverFilterId("t", 3), -1);
    {
        // A filter never registered has nothing to remove on the server.
        MessageLog log;
        settings.removeFilter("t", 0);
        EXPECT_EQ(log.lines(), QStringList { "The found server filter ID -1 is invalid!" });
    }
    EXPECT_EQ(settings.filterCount("t"), 3);
    EXPECT_EQ(settings.activeFilter("t"), 0);
    MessageLog log;
    settings.checkConsistency("t");
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

TEST(FunctionFilterServerIds, ARegistrationThatCannotBeSentIsReported)
{
    TraceSession session(nullptr);
    FunctionFilterSettings settings;
    const QString traceId = session.context().traceId;
    settings.appendFilter(traceId, filterOf({ rule(206, 0, 2) }));
    settings.setActiveFilter(traceId, 0);
    QSignalSpy failed(&settings, &FunctionFilterSettings::registrationFailed);
    QSignalSpy changed(&settings, &FunctionFilterSettings::functionFilterChanged);
    settings.restoreSelection(&session);
    ASSERT_EQ(failed.count(), 1);
    EXPECT_TRUE(failed[0][1].toString().contains("no connection"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(settings.registration(traceId), FunctionFilterSettings::Registration::Failed);
    EXPECT_EQ(settings.requestFilterId(traceId), 0u);
    EXPECT_EQ(settings.currentServerFilterId(traceId), -1);

    // Without an active filter there is nothing to register.
    settings.setActiveFilter(traceId, -1);
    settings.restoreSelection(&session);
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(settings.registration(traceId), FunctionFilterSettings::Registration::None);
}

TEST(FunctionFilterServerIds, AFilterWithoutEvaluableRulesIsNoLongerActive)
{
    TraceSession session(nullptr);
    FunctionFilterSettings settings;
    const QString traceId = session.context().traceId;
    settings.appendFilter(traceId, filterOf({ rule(202, 0, QVariantHash { { "value", "5" }, { "unit", 0.0 } }) }));
    settings.setActiveFilter(traceId, 0);
    QSignalSpy changed(&settings, &FunctionFilterSettings::functionFilterChanged);
    QSignalSpy failed(&settings, &FunctionFilterSettings::registrationFailed);
    settings.restoreSelection(&session);
    EXPECT_EQ(settings.activeFilter(traceId), -1);
    EXPECT_TRUE(settings.isModified());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(failed.count(), 0);
    EXPECT_EQ(settings.requestFilterId(traceId), 0u);
}

QVariantHash legacyRule(int kind, int test, const QVariantHash& more = {})
{
    QVariantHash rule { { "filterType", kind }, { "filterRule", test } };
    rule.insert(more);
    return rule;
}

TEST(LegacyFunctionFilters, RulesOfTheOlderFormBecomeRules)
{
    struct Row {
        const char* what;
        QVariantHash legacy;
        QVariantHash expected;
    };
    const QVariantList names { "main", "gone", QVariantList { "dup" }, "io_write" };
    const std::vector<Row> rows {
        { "name", legacyRule(0, 2, { { "value", "comp" } }), rule(201, 2, "comp") },
        { "duration keeps its amount and unit, whatever the test",
            legacyRule(2, 4, { { "value", "5" }, { "timeMetric", 0.001 }, { "number", 3 } }),
            rule(202, 4, QVariantHash { { "value", "5" }, { "unit", 0.001 } }) },
        { "invocations, greater than", legacyRule(3, 0, { { "number", 7 }, { "value", 1 } }), rule(203, 0, 7) },
        { "invocations per process, less than", legacyRule(4, 1, { { "number", 3 } }), rule(204, 1, 3) },
        { "call path", legacyRule(5, 3, { { "value", "x" } }), rule(205, 3, "x") },
        { "call level", legacyRule(6, 0, { { "number", 2 } }), rule(206, 0, 2) },
        { "cycle number", legacyRule(7, 1, { { "number", 4 } }), rule(207, 1, 4) },
        { "instrumentations", legacyRule(8, 4, { { "value", 1 } }), rule(208, 4, 1) },
        { "a kind without a rule type", legacyRule(1, 2, { { "value", "x" } }), rule(0, 2, "x") },
        { "is in list: known names by their ids", legacyRule(0, 8, { { "states", names } }),
            rule(201, 8, QVariantHash { { "main", 1 }, { "io_write", 5 } }) },
        { "is in list without names", legacyRule(0, 8), QVariantHash { { "ruleType", 201 }, { "ruleTest", 8 } } },
        { "is not in list takes the value", legacyRule(0, 9, { { "value", "v" }, { "states", names } }),
            rule(201, 9, "v") },
    };
    for (const Row& row : rows)
        EXPECT_EQ(FunctionFilterSettings::convertOldToNewRule(functionContext(), row.legacy), row.expected) << row.what;

    MessageLog log;
    FunctionFilterSettings::convertOldToNewRule(functionContext(), legacyRule(0, 8, { { "states", names } }));
    ASSERT_EQ(log.lines().size(), 3) << log.lines().join('\n').toStdString();
    EXPECT_EQ(log.lines()[0],
        "[Warning] A function named \"dup\" already exists with a different function ID (old: 8 , new: 9 )! The "
        "loaded function filter settings will most likely be incorrect!");
    EXPECT_EQ(log.lines()[1],
        "Ignoring selected function \"gone\" because no such function name is known in the opened trace.");
    EXPECT_TRUE(log.lines()[2].startsWith("Non-string ( QVariant(QVariantList"));
    EXPECT_TRUE(log.lines()[2].endsWith(") in function name list encountered! Ignoring it!"));
}

TEST(LegacyFunctionFilters, FilterListsAreConvertedOnceWithTheirActiveFilter)
{
    const QVariantHash valid { { "description", "kept" },
        { "rules", QVariantList { legacyRule(6, 0, { { "number", 1 } }), QVariantHash { { "filterType", 0 } }, 5 } } };
    struct Row {
        const char* what;
        QVariant filters;
        QVariant active;
        int count;
        int expectedActive;
    };
    const std::vector<Row> rows {
        { "a filter that is no hash in front", QVariantList { 1, valid, valid }, 2, 2, 1 },
        // The active filter is the valid one behind three that go.
        { "three in front go", QVariantList { 1, QVariantHash { { "rules", 2 } }, "x", valid }, 3, 1, 0 },
        { "the active filter cannot be converted", QVariantList { valid, 1, valid }, 1, 2, -1 },
        { "no active filter", QVariantList { valid }, "none", 1, -1 },
        { "active out of range", QVariantList { valid }, 4, 1, -1 },
        { "no list: the trace keeps its filters", 3, 0, 1, 0 },
    };
    for (const Row& row : rows) {
        TraceSession session(nullptr);
        FunctionFilterSettings settings;
        settings.appendFilter("t", filterOf({ rule(206, 0, 2) }));
        settings.setActiveFilter("t", 0);
        const QVariantHash trace { { "filter", row.filters }, { "activeFilter", row.active } };
        settings.restoreState({ { "functionFilters", QVariantHash { { "t", trace } } } });
        EXPECT_EQ(settings.filterCount("t"), 1) << row.what << ": converted only with a trace at hand";
        settings.restoreSelection(&session);
        ASSERT_EQ(settings.filterCount("t"), row.count) << row.what;
        EXPECT_EQ(settings.activeFilter("t"), row.expectedActive) << row.what;
        if (row.filters.typeId() == QMetaType::QVariantList) {
            const QVariantHash converted = settings.filter("t", 0);
            EXPECT_EQ(converted.value("description"), "kept") << row.what;
            EXPECT_EQ(converted.value("rules"), QVariantList { rule(206, 0, 1) }) << row.what;
        }
        for (int i = 0; i < row.count; ++i)
            EXPECT_EQ(settings.serverFilterId("t", i), -1) << row.what;

        // Converted once: a later filter stays.
        settings.appendFilter("t", filterOf({}));
        settings.restoreSelection(&session);
        EXPECT_EQ(settings.filterCount("t"), row.count + 1) << row.what;
    }

    // The other spelling of the key is read as well.
    FunctionFilterSettings settings;
    settings.restoreState({ { "FunctionFilters",
        QVariantHash { { "u", QVariantHash { { "filter", QVariantList { valid } }, { "activeFilter", 0 } } } } } });
    settings.convertOldToNewSettings(functionContext());
    EXPECT_EQ(settings.filterCount("u"), 1);
    EXPECT_EQ(settings.activeFilter("u"), 0);
}

} // namespace
