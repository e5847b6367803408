#include "settings/CounterSettings.h"

#include "support/MessageLog.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using testsupport::MessageLog;

CounterAppearance redAppearance()
{
    CounterAppearance appearance;
    appearance.base = QColor(200, 0, 0);
    appearance.sumLine = QColor(0, 0, 9);
    appearance.totalAverageLine = QPen(QColor(1, 2, 3), 2.5, Qt::DotLine);
    return appearance;
}

TEST(CounterSettings, FreshCategoryWritesOnlyTheBuiltInDefaults)
{
    CounterSettings settings;
    EXPECT_EQ(settings.counterAppearance("cycles"), settings.defaultAppearance());
    EXPECT_EQ(settings.storageName(), "CounterAppearance");
    EXPECT_EQ(settings.category(), BaseSettings::Appearance);
    EXPECT_EQ(settings.fillType(), 1);

    const QVariantHash state = settings.saveState();
    const QVariantHash expectedDefaults {
        { "base", QColor(255, 225, 80) },
        { "minimumLine", QColor(25, 95, 180) },
        { "averageLine", QColor(200, 70, 0) },
        { "maximumLine", QColor(160, 40, 50) },
        { "sumLine", QColor(40, 80, 50) },
        { "totalAverageLine", QPen(QBrush(QColor(40, 120, 40)), 1.0, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin) },
        { "fillType", 1 },
    };
    EXPECT_EQ(state, (QVariantHash { { "default_counter_colors", expectedDefaults } }));
    EXPECT_EQ(settings.defaultState(), state);
}

TEST(CounterSettings, SavedStateRoundTrips)
{
    CounterSettings edited;
    edited.setCounterAppearance("PAPI_TOT_CYC", redAppearance());
    edited.setCounterAppearance("mem", CounterAppearance());
    edited.defaultAppearance()->averageLine = QColor(7, 7, 7);
    edited.setFillType(CounterSettings::OwnFill);

    CounterSettings restored;
    QSignalSpy changes(&restored, &BaseSettings::change);
    restored.restoreState(edited.saveState());
    EXPECT_EQ(restored.saveState(), edited.saveState());
    EXPECT_EQ(*restored.counterAppearance("PAPI_TOT_CYC"), redAppearance());
    EXPECT_EQ(restored.defaultAppearance()->averageLine, QColor(7, 7, 7));
    EXPECT_EQ(restored.fillType(), 2);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(restored.isModified());

    // The default state resets a changed default appearance and fill type.
    restored.clear();
    restored.restoreState(restored.defaultState());
    EXPECT_EQ(*restored.defaultAppearance(), CounterAppearance());
    EXPECT_EQ(restored.fillType(), 1);
    EXPECT_TRUE(restored.counterAppearances().isEmpty());
}

// Whatever order the hash iterates in, a counter entry's missing colours
// come from the restored defaults.
TEST(CounterSettings, MissingColoursOfAnEntryComeFromTheRestoredDefaults)
{
    for (int round = 0; round < 8; ++round) {
        QHashSeed::resetRandomGlobalSeed();
        QVariantHash state;
        for (int i = 0; i < 20; ++i)
            state.insert(QStringLiteral("counter%1").arg(i), QVariantHash { { "base", QColor(i, 0, 0) } });
        state.insert("default_counter_colors", QVariantHash { { "sumLine", QColor(1, 1, 1) } });
        CounterSettings settings;
        settings.restoreState(state);
        for (int i = 0; i < 20; ++i) {
            const CounterAppearance* appearance = settings.counterAppearance(QStringLiteral("counter%1").arg(i));
            EXPECT_EQ(appearance->sumLine, QColor(1, 1, 1)) << i;
            EXPECT_EQ(appearance->base, QColor(i, 0, 0)) << i;
            EXPECT_EQ(appearance->minimumLine, QColor(25, 95, 180)) << i;
        }
    }
}

TEST(CounterSettings, CounterNamedLikeTheDefaultsRecordBecomesTheDefaults)
{
    CounterSettings edited;
    edited.setCounterAppearance("default_counter_colors", redAppearance());
    CounterSettings restored;
    restored.restoreState(edited.saveState());
    EXPECT_TRUE(restored.counterAppearances().isEmpty());
    EXPECT_EQ(*restored.defaultAppearance(), CounterAppearance());
}

// Each row: a stored value of the wrong type; it reads as what it would
// have been without it, with one message.
TEST(CounterSettings, WrongTypedValuesKeepTheirDefaults)
{
    struct Row {
        const char* what;
        QVariantHash state;
        std::function<bool(const CounterSettings&)> holds;
    };
    const std::vector<Row> rows {
        { "colour as text", { { "c", QVariantHash { { "base", "not a colour" } } } },
            [](const CounterSettings& s) { return s.counterAppearance("c")->base == QColor(255, 225, 80); } },
        { "pen as number", { { "c", QVariantHash { { "totalAverageLine", 5 } } } },
            [](const CounterSettings& s) {
                return s.counterAppearance("c")->totalAverageLine == CounterAppearance::defaultTotalAverageLine();
            } },
        { "entry as number", { { "c", 5 } },
            [](const CounterSettings& s) {
                return s.counterAppearances().contains("c") && *s.counterAppearance("c") == CounterAppearance();
            } },
        { "fill type as text", { { "default_counter_colors", QVariantHash { { "fillType", "two" } } } },
            [](const CounterSettings& s) { return s.fillType() == 1; } },
        { "unknown fill type", { { "default_counter_colors", QVariantHash { { "fillType", 9 } } } },
            [](const CounterSettings& s) { return s.fillType() == 1; } },
    };
    for (const Row& row : rows) {
        CounterSettings settings;
        MessageLog log({ QtInfoMsg });
        settings.restoreState(row.state);
        EXPECT_TRUE(row.holds(settings)) << row.what;
        EXPECT_EQ(log.lines().size(), 1) << row.what << ": " << log.lines().join('\n').toStdString();
    }
}

TEST(CounterSettings, ChangesMarkModifiedOnlyWhenSomethingChanged)
{
    CounterSettings settings;
    QSignalSpy changes(&settings, &BaseSettings::change);
    QSignalSpy colours(&settings, &CounterSettings::counterColorChanged);

    settings.removeCounter("absent");
    settings.renameCounter("absent", "other");
    settings.setFillType(1);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(settings.isModified());

    settings.setCounterAppearance("c", redAppearance());
    EXPECT_EQ(colours.count(), 1);
    EXPECT_EQ(colours.at(0).at(0).toString(), "c");
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(settings.isModified());

    settings.renameCounter("c", "d");
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(settings.isModified());
    EXPECT_FALSE(settings.counterAppearances().contains("c"));
    EXPECT_EQ(*settings.counterAppearance("d"), redAppearance());
    EXPECT_EQ(colours.count(), 1);

    settings.removeCounter("d");
    EXPECT_EQ(changes.count(), 2);
    EXPECT_TRUE(settings.counterAppearances().isEmpty());

    settings.setFillType(2);
    EXPECT_EQ(changes.count(), 3);
    EXPECT_EQ(settings.fillType(), 2);
}

TEST(CounterSettings, ClearKeepsDefaultAndFillType)
{
    CounterSettings settings;
    settings.setCounterAppearance("c", redAppearance());
    settings.defaultAppearance()->base = QColor(1, 2, 3);
    settings.setFillType(2);
    settings.clear();
    EXPECT_TRUE(settings.counterAppearances().isEmpty());
    EXPECT_EQ(settings.defaultAppearance()->base, QColor(1, 2, 3));
    EXPECT_EQ(settings.fillType(), 2);

    CounterAppearance filled = redAppearance();
    CounterSettings::defaultCounterColors(filled);
    EXPECT_EQ(filled, CounterAppearance());
}

} // namespace
