#include "settings/DisplaySettings.h"
#include "settings/DummyDisplaySettings.h"

#include "support/MessageLog.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using testsupport::MessageLog;

enum class Order { Ascending = 0, Descending = 1 };

// A display's settings with one key of each kind of value.
class SampleSettings : public DisplaySettings {
public:
    QString title() const override { return QStringLiteral("Sample"); }
    QString displayId() const override { return QStringLiteral("Sample"); }
    QVariantHash defaultDisplayState() const override { return freshState<SampleSettings>(); }

    Key<bool> visible = registerKey<bool>("visible", true);
    Key<int> rows = registerKey<int>("rows", 12);
    Key<double> scale = registerKey<double>("scale", 1.5);
    Key<QString> label = registerKey<QString>("label", QStringLiteral("none"));
    Key<Order> order = registerKey<Order>("order", Order::Descending);
    Key<std::pair<int, QString>> metric = registerKey<std::pair<int, QString>>("metric", { 3, QStringLiteral("time") });
    Key<QList<int>> columns = registerKey<QList<int>>("columns", { 1, 2 });
};

TEST(DisplaySettings, FreshObjectSavesItsDefaults)
{
    SampleSettings settings;
    const QVariantHash expected {
        { "visible", true },
        { "rows", 12 },
        { "scale", 1.5 },
        { "label", QStringLiteral("none") },
        { "order", 1 },
        { "metric", QVariantList { 3, QStringLiteral("time") } },
        { "columns", QVariantList { 1, 2 } },
    };
    EXPECT_EQ(settings.saveState(), expected);
    EXPECT_EQ(settings.defaultState(), expected);
    EXPECT_EQ(settings.storageName(), QStringLiteral("display::Sample"));
    EXPECT_EQ(settings.category(), BaseSettings::Display);
    EXPECT_FALSE(settings.isModified());
    EXPECT_EQ(settings.order.value(), Order::Descending);
    EXPECT_TRUE((settings.metric.value() == std::pair<int, QString>(3, QStringLiteral("time"))));
}

TEST(DisplaySettings, RegisteringAKeyTwiceThrowsAndKeepsTheTable)
{
    SampleSettings settings;
    settings.rows.setValue(40);
    try {
        settings.registerKey<int>("rows", 0);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Key rows already exists!");
    }
    EXPECT_EQ(settings.rows.value(), 40);
    EXPECT_EQ(settings.entries().size(), 7);
}

TEST(DisplaySettings, SetValueChangesOnlyOnADifferentValue)
{
    SampleSettings settings;
    QSignalSpy changes(&settings, &BaseSettings::change);
    const QDateTime registered = settings.entries().value("rows").changed;

    settings.rows.setValue(12);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(settings.isModified());
    EXPECT_EQ(settings.entries().value("rows").changed, registered);

    settings.rows.setValue(13);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(settings.isModified());
    EXPECT_EQ(settings.rows.value(), 13);
    EXPECT_GE(settings.entries().value("rows").changed, registered);
}

TEST(DisplaySettings, SetVariantValueAddsAnUnregisteredKey)
{
    SampleSettings settings;
    settings.setVariantValue("extra", QStringLiteral("added"));
    EXPECT_EQ(settings.saveState().value("extra"), QVariant(QStringLiteral("added")));
    EXPECT_EQ(settings.value<QString>("extra"), QStringLiteral("added"));
    EXPECT_TRUE(settings.isModified());
}

TEST(DisplaySettings, UnregisteredKeyReadsValueInitialisedSilently)
{
    SampleSettings settings;
    MessageLog log;
    EXPECT_EQ(settings.value<int>("missing"), 0);
    EXPECT_EQ(settings.value<QString>("missing"), QString());
    EXPECT_FALSE(settings.variantValue("missing").isValid());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(DisplaySettings, SavedStateRoundTripsIntoAFreshObject)
{
    SampleSettings edited;
    edited.visible.setValue(false);
    edited.rows.setValue(99);
    edited.scale.setValue(0.25);
    edited.label.setValue(QStringLiteral("Ünïcode"));
    edited.order.setValue(Order::Ascending);
    edited.metric.setValue({ 8, QStringLiteral("bytes") });
    edited.columns.setValue({ 5, 4, 3 });

    SampleSettings restored;
    QSignalSpy restoredSignals(&restored, &DisplaySettings::restored);
    QSignalSpy changes(&restored, &BaseSettings::change);
    restored.restoreState(edited.saveState());

    EXPECT_EQ(restored.saveState(), edited.saveState());
    EXPECT_FALSE(restored.visible.value());
    EXPECT_EQ(restored.order.value(), Order::Ascending);
    EXPECT_EQ(restored.columns.value(), (QList<int> { 5, 4, 3 }));
    EXPECT_EQ(restoredSignals.count(), 1);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(restored.isModified());
}

TEST(DisplaySettings, EmptyRestoreChangesNothingButSignals)
{
    SampleSettings settings;
    const QVariantHash before = settings.saveState();
    QSignalSpy restoredSignals(&settings, &DisplaySettings::restored);
    settings.restoreState({});
    EXPECT_EQ(settings.saveState(), before);
    EXPECT_EQ(restoredSignals.count(), 1);
}

TEST(DisplaySettings, UnknownRestoredKeyIsSkippedWithOneMessage)
{
    SampleSettings settings;
    QSignalSpy restoredSignals(&settings, &DisplaySettings::restored);
    MessageLog log({ QtDebugMsg });
    settings.restoreState({ { "rows", 3 }, { "retired", 1 } });
    EXPECT_EQ(settings.rows.value(), 3);
    EXPECT_FALSE(settings.saveState().contains("retired"));
    EXPECT_EQ(log.lines(),
        QStringList { "Trying to restore unknown (or deprecated) display preference key \"retired\" in display "
                      "\"Sample\"" });
    EXPECT_EQ(restoredSignals.count(), 1);
    EXPECT_FALSE(settings.isModified());
}

// A restored value is stored as given; reading converts it as QVariant does,
// and one that does not convert reads as the key's default with one message.
TEST(DisplaySettings, RestoredValuesOfAnotherTypeReadThroughConversion)
{
    struct Row {
        const char* key;
        QVariant restored;
        std::function<bool(const SampleSettings&)> reads;
        int messages;
    };
    const std::vector<Row> rows {
        { "visible", QStringLiteral("false"), [](const SampleSettings& s) { return s.visible.value() == false; }, 0 },
        { "rows", QStringLiteral("77"), [](const SampleSettings& s) { return s.rows.value() == 77; }, 0 },
        { "rows", QStringLiteral("many"), [](const SampleSettings& s) { return s.rows.value() == 12; }, 1 },
        { "scale", QVariantList { 1 }, [](const SampleSettings& s) { return s.scale.value() == 1.5; }, 1 },
        { "order", QStringLiteral("up"), [](const SampleSettings& s) { return s.order.value() == Order::Descending; },
            1 },
        { "metric", QVariantList { 1, 2, 3 },
            [](const SampleSettings& s) { return s.metric.value() == std::pair<int, QString>(3, "time"); }, 1 },
        { "columns", 17,
            [](const SampleSettings& s) {
                return s.columns.value() == QList<int> { 1, 2 };
            },
            1 },
        { "label", QVariant(), [](const SampleSettings& s) { return s.label.value() == "none"; }, 0 },
    };
    for (const Row& row : rows) {
        SampleSettings settings;
        settings.restoreState({ { row.key, row.restored } });
        EXPECT_EQ(settings.saveState().value(row.key), row.restored) << row.key;
        MessageLog log({ QtInfoMsg });
        EXPECT_TRUE(row.reads(settings)) << row.key << " " << row.restored.toString().toStdString();
        EXPECT_EQ(log.lines().size(), row.messages) << row.key << ": " << log.lines().join('\n').toStdString();
    }
}

// A key with a predicate reads a restored value it refuses as its default.
TEST(DisplaySettings, RefusedValuesReadAsTheDefault)
{
    class Bounded : public SampleSettings {
    public:
        Key<unsigned int> step = registerKey<unsigned int>("step", 8, within(1u, 1024u));
        Key<Order> direction
            = registerKey<Order>("direction", Order::Ascending, within(Order::Ascending, Order::Descending));
    };
    struct Row {
        const char* key;
        QVariant restored;
        std::function<bool(const Bounded&)> reads;
        int messages;
    };
    const std::vector<Row> rows {
        { "step", 0u, [](const Bounded& s) { return s.step.value() == 8; }, 1 },
        { "step", 5000, [](const Bounded& s) { return s.step.value() == 8; }, 1 },
        { "step", 16, [](const Bounded& s) { return s.step.value() == 16; }, 0 },
        { "step", "x", [](const Bounded& s) { return s.step.value() == 8; }, 1 },
        { "direction", 7, [](const Bounded& s) { return s.direction.value() == Order::Ascending; }, 1 },
        { "direction", 1, [](const Bounded& s) { return s.direction.value() == Order::Descending; }, 0 },
    };
    for (const Row& row : rows) {
        Bounded settings;
        settings.restoreState({ { row.key, row.restored } });
        MessageLog log({ QtInfoMsg });
        EXPECT_TRUE(row.reads(settings)) << row.key << " " << row.restored.toString().toStdString();
        EXPECT_EQ(log.lines().size(), row.messages) << row.key << " " << row.restored.toString().toStdString();
    }
}

TEST(DisplaySettings, DestructionAnnouncesItselfFirst)
{
    auto settings = std::make_unique<SampleSettings>();
    bool stillWhole = false;
    QObject::connect(settings.get(), &DisplaySettings::destroyed2,
        [&, raw = settings.get()] { stillWhole = raw->rows.value() == 12; });
    settings.reset();
    EXPECT_TRUE(stillWhole);
}

TEST(DisplaySettings, IdentifiersStartEmpty)
{
    SampleSettings settings;
    EXPECT_TRUE(settings.instanceId().isEmpty());
    EXPECT_TRUE(settings.storedId().isEmpty());
    settings.setInstanceId("a1");
    settings.setStoredId("b2");
    EXPECT_EQ(settings.instanceId(), "a1");
    EXPECT_EQ(settings.storedId(), "b2");
}

TEST(DummyDisplaySettings, HasNoKeysAndIgnoresRestores)
{
    DummyDisplaySettings settings;
    QSignalSpy restoredSignals(&settings, &DisplaySettings::restored);
    settings.restoreState({ { "anything", 1 } });
    EXPECT_EQ(restoredSignals.count(), 0);
    EXPECT_TRUE(settings.saveState().isEmpty());
    EXPECT_TRUE(settings.defaultState().isEmpty());
    EXPECT_EQ(settings.storageName(), QStringLiteral("display::Dummy"));
    EXPECT_EQ(settings.title(), QStringLiteral("DummyDisplaySettings"));
    EXPECT_EQ(settings.category(), BaseSettings::None);
}

} // namespace
