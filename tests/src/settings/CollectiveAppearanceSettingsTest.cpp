#include "settings/CollectiveAppearanceSettings.h"

#include "support/SettingsCategoryChecks.h"

#include <QLinearGradient>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using WrongTyped = testsupport::WrongTypedRow<CollectiveAppearanceSettings>;

const QPen black = QPen(QBrush(Qt::black), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);

QPen dotted(QPen pen)
{
    pen.setStyle(Qt::DotLine);
    return pen;
}

// Pens and brushes that differ from the defaults in every respect a file
// keeps: colour with alpha, fractional width, dash pattern, caps and joins,
// patterns and gradients.
CollectiveAppearance allreduceAppearance()
{
    QPen dashed(QBrush(QColor(10, 20, 30, 200)), 2.5, Qt::CustomDashLine, Qt::RoundCap, Qt::MiterJoin);
    dashed.setDashPattern({ 3.0, 1.5, 0.5, 1.5 });
    QLinearGradient gradient(0, 0, 10, 0);
    gradient.setColorAt(0, QColor(255, 0, 0));
    gradient.setColorAt(1, QColor(0, 0, 255));
    return {
        .brush = QBrush(gradient),
        .includedPen = dashed,
        .excludedPen = QPen(QBrush(QColor(0, 128, 0)), 0.0, Qt::DashDotDotLine, Qt::FlatCap, Qt::RoundJoin),
        .circlePen = QPen(QBrush(QColor(1, 2, 3), Qt::Dense4Pattern), 4.0),
    };
}

CollectiveAppearance filled(const QColor& color)
{
    CollectiveAppearance appearance;
    appearance.brush = QBrush(color);
    return appearance;
}

TEST(CollectiveAppearanceSettings, FreshCategoryHoldsTheBuiltInAppearance)
{
    CollectiveAppearanceSettings settings;
    EXPECT_EQ(settings.title(), "Collectives");
    EXPECT_EQ(settings.storageName(), "CollectiveAppearance");
    EXPECT_EQ(settings.category(), BaseSettings::Appearance);
    EXPECT_FALSE(settings.isModified());

    const QVariantHash expected {
        { "useCommunicatorSetting", false },
        { "defaultBrush", QBrush(QColor(255, 255, 255, 0), Qt::SolidPattern) },
        { "defaultIncludedPen", black },
        { "defaultExcludedPen", dotted(black) },
        { "defaultCirclePen", black },
        { "collectives", QVariantHash() },
        { "communicators", QVariantHash() },
    };
    EXPECT_EQ(settings.saveState(), expected);
    EXPECT_EQ(settings.defaultState(), expected);
    EXPECT_EQ(settings.burstPen(), black);
    EXPECT_EQ(settings.burstBrush(), QBrush(Qt::black, Qt::SolidPattern));
}

// Each row: the switch, the collective and communicator names of one
// operation, and the table entry it is drawn with ("" = the default).
TEST(CollectiveAppearanceSettings, AppearanceComesFromTheTableTheSwitchChooses)
{
    struct Row {
        bool useCommunicator;
        const char* collective;
        const char* communicator;
        const char* expected;
    };
    const std::vector<Row> rows {
        { false, "MPI_Allreduce", "MPI_COMM_WORLD", "MPI_Allreduce" },
        { false, "MPI_Allreduce", "unknown", "MPI_Allreduce" },
        { false, "MPI_Bcast", "MPI_COMM_WORLD", "" },
        { true, "MPI_Allreduce", "MPI_COMM_WORLD", "MPI_COMM_WORLD" },
        { true, "MPI_Bcast", "MPI_COMM_WORLD", "MPI_COMM_WORLD" },
        // No fall-back to the collective's own entry.
        { true, "MPI_Allreduce", "unknown", "" },
    };
    const QHash<QString, CollectiveAppearance> entries {
        { "MPI_Allreduce", filled(Qt::red) },
        { "MPI_COMM_WORLD", filled(Qt::green) },
    };
    CollectiveAppearanceSettings settings;
    settings.setCollectiveAppearance("MPI_Allreduce", entries["MPI_Allreduce"]);
    settings.setCommunicatorAppearance("MPI_COMM_WORLD", entries["MPI_COMM_WORLD"]);
    for (const Row& row : rows) {
        settings.setUseCommunicatorSetting(row.useCommunicator);
        const CollectiveAppearance& expected = *row.expected ? entries[row.expected] : settings.defaultAppearance();
        EXPECT_EQ(settings.appearance(row.collective, row.communicator), expected)
            << row.useCommunicator << " " << row.collective << " " << row.communicator;
    }
    // Look-ups insert nothing.
    EXPECT_EQ(settings.collectives().size(), 1);
    EXPECT_EQ(settings.communicators().size(), 1);
}

TEST(CollectiveAppearanceSettings, EntriesLackingMembersTakeTheRestoredDefaults)
{
    for (int round = 0; round < 8; ++round) {
        QHashSeed::resetRandomGlobalSeed();
        const QPen red(QBrush(Qt::red), 3.0);
        QVariantHash collectives;
        for (int i = 0; i < 20; ++i)
            collectives.insert(QStringLiteral("op%1").arg(i), QVariantHash { { "brush", QBrush(QColor(i, 0, 0)) } });
        const QVariantHash state {
            { "collectives", collectives },
            { "communicators", QVariantHash { { "comm", QVariantHash() } } },
            { "defaultExcludedPen", red },
        };
        CollectiveAppearanceSettings settings;
        settings.restoreState(state);
        for (int i = 0; i < 20; ++i) {
            const CollectiveAppearance& entry = settings.collectiveAppearance(QStringLiteral("op%1").arg(i));
            EXPECT_EQ(entry.brush, QBrush(QColor(i, 0, 0))) << i;
            EXPECT_EQ(entry.excludedPen, red) << i;
            EXPECT_EQ(entry.includedPen, black) << i;
        }
        EXPECT_EQ(settings.communicatorAppearance("comm").excludedPen, red);
        EXPECT_EQ(settings.defaultAppearance().excludedPen, red);
        // The changed default reaches names without an entry too.
        EXPECT_EQ(settings.collectiveAppearance("absent").excludedPen, red);
    }
}

TEST(CollectiveAppearanceSettings, RestoreAddsToTheTablesAsTheyStand)
{
    CollectiveAppearanceSettings settings;
    settings.setCollectiveAppearance("MPI_Barrier", filled(Qt::blue));
    settings.setCommunicatorAppearance("world", filled(Qt::cyan));

    settings.restoreState({});
    settings.restoreState({ { "collectives", QVariantHash() } });
    EXPECT_EQ(settings.collectives().size(), 1);

    settings.restoreState({ { "collectives", QVariantHash { { "MPI_Reduce", QVariantHash() } } } });
    EXPECT_EQ(settings.collectives().size(), 2);
    EXPECT_EQ(settings.collectiveAppearance("MPI_Barrier"), filled(Qt::blue));
    EXPECT_EQ(settings.communicatorAppearance("world"), filled(Qt::cyan));

    settings.clear();
    EXPECT_TRUE(settings.collectives().isEmpty());
    EXPECT_TRUE(settings.communicators().isEmpty());
}

// Saved in one trace, the entries apply by name in another: through the
// state alone and through the settings file.
TEST(CollectiveAppearanceSettings, SavedStateRoundTrips)
{
    CollectiveAppearanceSettings edited;
    edited.setCollectiveAppearance("MPI_Allreduce", allreduceAppearance());
    edited.setCollectiveAppearance("MPI_Bcast", filled(QColor(9, 8, 7, 6)));
    edited.setCommunicatorAppearance("MPI_COMM_WORLD", allreduceAppearance());
    edited.setUseCommunicatorSetting(true);
    edited.restoreState({ { "defaultCirclePen", QPen(QBrush(Qt::magenta), 2.0) } });

    const QPen burst(QBrush(Qt::yellow), 2.0);
    for (const testsupport::SavedState& row : testsupport::savedStates(edited)) {
        CollectiveAppearanceSettings restored;
        restored.setCollectiveAppearance("MPI_Bcast", filled(Qt::white));
        restored.setBurstPen(burst);
        restored.clear();
        QSignalSpy changes(&restored, &BaseSettings::change);
        QSignalSpy redraws(&restored, &CollectiveAppearanceSettings::collectiveSettingChanged);
        restored.restoreState(row.state);

        EXPECT_EQ(restored.collectives(), edited.collectives()) << row.via;
        EXPECT_EQ(restored.communicators(), edited.communicators()) << row.via;
        EXPECT_EQ(restored.defaultAppearance(), edited.defaultAppearance()) << row.via;
        EXPECT_EQ(restored.appearance("MPI_Bcast", "MPI_COMM_WORLD"), allreduceAppearance()) << row.via;
        EXPECT_TRUE(restored.useCommunicatorSetting()) << row.via;
        EXPECT_EQ(restored.saveState(), edited.saveState()) << row.via;
        EXPECT_EQ(restored.burstPen(), burst) << row.via;
        EXPECT_EQ(changes.count(), 0) << row.via;
        EXPECT_EQ(redraws.count(), 0) << row.via;
        EXPECT_FALSE(restored.isModified()) << row.via;
    }
}

// Each row: a stored value of the wrong type; it reads as what it would
// have been without it, with one message.
TEST(CollectiveAppearanceSettings, WrongTypedValuesKeepTheirDefaults)
{
    const CollectiveAppearance builtIn;
    const std::vector<WrongTyped> rows {
        { "default brush as number", { { "defaultBrush", 5 } },
            [&](const CollectiveAppearanceSettings& s) { return s.defaultAppearance() == builtIn; } },
        { "default pen as text", { { "defaultExcludedPen", "dotted" } },
            [&](const CollectiveAppearanceSettings& s) { return s.defaultAppearance() == builtIn; } },
        { "table as number", { { "collectives", 5 } },
            [](const CollectiveAppearanceSettings& s) { return s.collectives().isEmpty(); } },
        { "entry as number", { { "communicators", QVariantHash { { "world", 5 } } } },
            [&](const CollectiveAppearanceSettings& s) {
                return s.communicators().contains("world") && s.communicatorAppearance("world") == builtIn;
            } },
        { "entry pen as colour",
            { { "collectives", QVariantHash { { "op", QVariantHash { { "circlePen", QColor(Qt::red) } } } } } },
            [&](const CollectiveAppearanceSettings& s) { return s.collectiveAppearance("op") == builtIn; } },
    };
    testsupport::expectWrongTypedValuesRead(rows);
}

TEST(CollectiveAppearanceSettings, SettersLeaveFlagAndSignalsToTheEditor)
{
    CollectiveAppearanceSettings settings;
    QSignalSpy changes(&settings, &BaseSettings::change);
    QSignalSpy redraws(&settings, &CollectiveAppearanceSettings::collectiveSettingChanged);
    settings.setCollectiveAppearance("op", filled(Qt::red));
    settings.setCommunicatorAppearance("world", filled(Qt::red));
    settings.setUseCommunicatorSetting(true);
    settings.setBurstBrush(QBrush(Qt::red));
    EXPECT_FALSE(settings.isModified());
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(redraws.count(), 0);

    settings.emitCollectiveSettingChanged();
    EXPECT_EQ(redraws.count(), 1);
}

} // namespace
