#include "settings/CustomMetricsSettings.h"

#include "support/MessageLog.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using testsupport::MessageLog;

const QStringList defaultNames { "FLOPS in User Defined Function", "I/O Bandwidth (ISO C)",
    "I/O Volume in Transit (ISO C)", "Instructions per Cycle", "MPI Latencies", "Message Data Rate",
    "Message Transfer Times", "Message Volume in Transit", "Number of Hits", "Number of Invocations",
    "Simultaneous I/O Operations (ISO C)", "Simultaneous Messages", "Time Spent in MPI_Wait" };

// A one-source definition as the editor writes it.
QVariant definition(const QString& counter)
{
    return QVariantHash {
        { "0", QVariantHash { { "id", 1 }, { "type", 0 }, { "input_0", 2 }, { "data", QVariantHash() } } },
        { "1", QVariantHash { { "id", 2 }, { "type", 2 }, { "data", QVariantHash { { "metric", counter } } } } },
    };
}

CustomMetric metricOf(const QString& counter, const QString& unit = "units", bool active = true)
{
    return CustomMetric { definition(counter), unit, active };
}

QVariantHash storedEntry(const CustomMetric& metric)
{
    return { { "active", metric.active }, { "metric", metric.metric }, { "unit", metric.unit } };
}

TEST(CustomMetricsSettings, DefaultStateHoldsTheCompiledInMetrics)
{
    CustomMetricsSettings settings;
    EXPECT_EQ(settings.storageName(), "CustomMetrics");
    EXPECT_EQ(settings.category(), BaseSettings::General);
    const QVariantHash defaults = settings.defaultState();
    EXPECT_EQ(defaults.value(CustomMetricsSettings::defaultsVersionKey), QVariant(3));
    EXPECT_EQ(defaults.size(), 14);

    settings.restoreState(defaults);
    EXPECT_EQ(settings.metricNames(), defaultNames);
    for (const QString& name : defaultNames)
        EXPECT_TRUE(settings.metric(name).active) << name.toStdString();

    // Spot checks of the definitions against the editor's node format.
    const CustomMetric ipc = settings.metric("Instructions per Cycle");
    EXPECT_EQ(ipc.unit, "IPC");
    const QVariantHash nodes = ipc.metric.toHash();
    ASSERT_EQ(nodes.size(), 4);
    const QVariantHash operation = nodes.value("3").toHash();
    EXPECT_EQ(operation.value("id").toInt(), 4);
    EXPECT_EQ(operation.value("type").toInt(), 1);
    EXPECT_EQ(operation.value("input_1").toInt(), 3);
    EXPECT_EQ(operation.value("data").toHash().value("operation").toInt(), 3);
    EXPECT_EQ(nodes.value("2").toHash().value("data").toHash().value("metric"), QVariant("PAPI_TOT_CYC"));
    EXPECT_EQ(nodes.value("0").toHash().value("position").toList(), (QVariantList { 550, 170 }));

    const QVariantHash bandwidth = settings.metric("I/O Bandwidth (ISO C)").metric.toHash();
    const QVariantHash source = bandwidth.value("1").toHash().value("data").toHash();
    EXPECT_EQ(source.value("paradigm"), QVariant("ISO C I/O"));
    EXPECT_EQ(source.value("metricType").toInt(), 12);
    EXPECT_EQ(settings.metric("Number of Hits").unit, "number of hits");
}

TEST(CustomMetricsSettings, RestoreAddsTheDefaultsOnlyToOlderStates)
{
    struct Row {
        const char* what;
        QVariantHash state;
        QStringList names;
    };
    const QVariantHash ownHits = storedEntry(metricOf("mine"));
    QStringList defaultsAndMine = defaultNames;
    defaultsAndMine.prepend("Extra");
    const std::vector<Row> rows {
        { "empty", {}, defaultNames },
        { "current marker only", { { CustomMetricsSettings::defaultsVersionKey, 3 } }, {} },
        { "older marker", { { CustomMetricsSettings::defaultsVersionKey, 2 }, { "Number of Hits", ownHits } },
            defaultNames },
        { "marker not a number", { { CustomMetricsSettings::defaultsVersionKey, "x" }, { "Extra", ownHits } },
            defaultsAndMine },
        { "current with own metric", { { CustomMetricsSettings::defaultsVersionKey, 3 }, { "Extra", ownHits } },
            { "Extra" } },
        { "entry without definition",
            { { CustomMetricsSettings::defaultsVersionKey, 3 }, { "Empty", QVariantHash { { "unit", "s" } } } }, {} },
    };
    for (const Row& row : rows) {
        CustomMetricsSettings settings;
        QSignalSpy changes(&settings, &BaseSettings::change);
        settings.restoreState(row.state);
        EXPECT_EQ(settings.metricNames(), row.names) << row.what;
        EXPECT_EQ(changes.count(), 0) << row.what;
        EXPECT_FALSE(settings.isModified()) << row.what;
    }

    CustomMetricsSettings older;
    older.restoreState({ { CustomMetricsSettings::defaultsVersionKey, 2 }, { "Number of Hits", ownHits } });
    EXPECT_EQ(older.metric("Number of Hits"), metricOf("mine"));
}

TEST(CustomMetricsSettings, SavedStateRoundTrips)
{
    CustomMetricsSettings edited;
    edited.setMetric("A", metricOf("PAPI_L1_DCM", "misses", false));
    edited.setMetric("B", metricOf("PAPI_TOT_INS", "instructions"));
    const QVariantHash state = edited.saveState();
    EXPECT_EQ(state.value(CustomMetricsSettings::defaultsVersionKey), QVariant(3));
    EXPECT_EQ(state.value("A"), QVariant(storedEntry(metricOf("PAPI_L1_DCM", "misses", false))));

    CustomMetricsSettings restored;
    restored.restoreState(state);
    EXPECT_EQ(restored.metricNames(), (QStringList { "A", "B" }));
    EXPECT_EQ(restored.metric("A"), edited.metric("A"));
    EXPECT_EQ(restored.metric("B"), edited.metric("B"));
    EXPECT_EQ(restored.saveState(), state);

    // A definition wrapped in a second QVariant is unwrapped.
    CustomMetricsSettings wrapped;
    wrapped.restoreState({ { CustomMetricsSettings::defaultsVersionKey, 3 },
        { "W", QVariantHash { { "metric", QVariant::fromValue(definition("c")) } } } });
    EXPECT_EQ(wrapped.metric("W").metric, definition("c"));
}

// A stored value of the wrong type reads as the member's default with one
// message; a definition that is no table of nodes is dropped.
TEST(CustomMetricsSettings, WrongTypedValuesReadAsDefaults)
{
    struct Row {
        const char* what;
        QVariantHash entry;
        std::function<bool(const CustomMetricsSettings&)> holds;
    };
    const std::vector<Row> rows {
        { "active as list", { { "metric", definition("c") }, { "active", QVariantList { 1 } } },
            [](const CustomMetricsSettings& s) { return s.metric("M").active; } },
        { "unit as hash", { { "metric", definition("c") }, { "unit", QVariantHash { { "a", 1 } } } },
            [](const CustomMetricsSettings& s) {
                return s.metric("M").unit.isEmpty() && s.metricNames().size() == 1;
            } },
        { "definition as text", { { "metric", "graph" } },
            [](const CustomMetricsSettings& s) { return s.metricNames().isEmpty(); } },
    };
    for (const Row& row : rows) {
        CustomMetricsSettings settings;
        MessageLog log({ QtInfoMsg });
        settings.restoreState({ { CustomMetricsSettings::defaultsVersionKey, 3 }, { "M", row.entry } });
        EXPECT_TRUE(row.holds(settings)) << row.what;
        EXPECT_EQ(log.lines().size(), 1) << row.what;
    }
}

TEST(CustomMetricsSettings, SetMetricSignalsWhatDiffered)
{
    CustomMetricsSettings settings;
    QSignalSpy changes(&settings, &BaseSettings::change);
    QSignalSpy settingChanged(&settings, &CustomMetricsSettings::settingChanged);
    QSignalSpy metricChanged(&settings, &CustomMetricsSettings::metricChanged);
    QSignalSpy unitChanged(&settings, &CustomMetricsSettings::unitChanged);
    QSignalSpy activeChanged(&settings, &CustomMetricsSettings::activeStateChanged);

    settings.setMetric("A", metricOf("c"));
    EXPECT_EQ(settingChanged.count(), 1);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(settings.isModified());

    settings.setMetric("A", metricOf("c", "other"));
    EXPECT_EQ(unitChanged.count(), 1);
    EXPECT_EQ(metricChanged.count(), 0);
    EXPECT_EQ(activeChanged.count(), 0);
    EXPECT_EQ(settingChanged.count(), 1);
    EXPECT_EQ(changes.count(), 2);

    settings.setMetric("A", metricOf("d", "other", false));
    EXPECT_EQ(metricChanged.count(), 1);
    EXPECT_EQ(activeChanged.count(), 1);
    EXPECT_EQ(changes.count(), 3);

    settings.setModified(false);
    settings.setMetric("A", metricOf("d", "other", false));
    EXPECT_TRUE(settings.isModified());
    EXPECT_EQ(changes.count(), 5);
}

TEST(CustomMetricsSettings, RemoveAndRename)
{
    CustomMetricsSettings settings;
    const CustomMetric unknown = settings.metric("none");
    EXPECT_FALSE(unknown.active);
    EXPECT_TRUE(unknown.metric.isNull());

    QSignalSpy changes(&settings, &BaseSettings::change);
    settings.removeMetric("none");
    settings.renameMetric("none", "other");
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(settings.isModified());

    settings.restoreState({ { CustomMetricsSettings::defaultsVersionKey, 3 }, { "A", storedEntry(metricOf("a")) },
        { "B", storedEntry(metricOf("b")) } });
    QSignalSpy renamed(&settings, &CustomMetricsSettings::descriptionChanged);
    settings.renameMetric("A", "B");
    EXPECT_EQ(settings.metricNames(), QStringList { "B" });
    EXPECT_EQ(settings.metric("B"), metricOf("a"));
    ASSERT_EQ(renamed.count(), 1);
    EXPECT_EQ(renamed.at(0).at(1).toString(), "B");

    settings.renameMetric("B", "B");
    EXPECT_EQ(settings.metric("B"), metricOf("a"));

    QSignalSpy removed(&settings, &CustomMetricsSettings::metricRemoved);
    settings.removeMetric("B");
    EXPECT_EQ(removed.count(), 1);
    EXPECT_TRUE(settings.metricNames().isEmpty());
    EXPECT_TRUE(settings.isModified());

    settings.setMetric("C", metricOf("c"));
    settings.setModified(false);
    settings.clear();
    EXPECT_TRUE(settings.metricNames().isEmpty());
    EXPECT_FALSE(settings.isModified());
}

} // namespace
