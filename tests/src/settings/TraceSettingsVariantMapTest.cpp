// The settings map of a trace: every category and open display written and
// read back through the container, merging by selection, and the
// colour-blindness presets.

#include "TraceSettingsFixture.h"

#include "settings/CollectiveFilterSettings.h"
#include "settings/ColorBlindnessPresets.h"
#include "settings/FilterSettings.h"
#include "settings/FunctionFilterSettings.h"
#include "settings/IOFilterSettings.h"
#include "settings/MessageFilterSettings.h"
#include "settings/ProcessFilterSettings.h"

#include <QHashSeed>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace tracesettingstest;

class TraceSettingsVariantMapTest : public ::testing::Test {
protected:
    // A container bound to the sample trace, with every category added.
    std::unique_ptr<TraceSettings> bound()
    {
        auto settings = m_world.make();
        settings->initialize({ &m_context, QStringLiteral("/data/app.otf2"), nullptr }, true);
        return settings;
    }

    // One change in every category, each away from its default.
    void changeEverything(TraceSettings& settings)
    {
        settings.general().setSourceCodeLocation(QStringLiteral("/src"));
        settings.counters().setFillType(2);
        CustomMetricsSettings builtIn;
        builtIn.restoreState(builtIn.defaultState());
        ASSERT_FALSE(builtIn.metricNames().isEmpty());
        CustomMetric metric = builtIn.metric(builtIn.metricNames().front());
        metric.unit = QStringLiteral("per second");
        settings.customMetrics().setMetric(QStringLiteral("my metric"), metric);
        CollectiveAppearance collective;
        collective.brush = QBrush(Qt::darkCyan);
        settings.collectiveAppearance().setCollectiveAppearance(QStringLiteral("MPI_Allreduce"), collective);
        settings.messageAppearance().setCommunicatorPen(QStringLiteral("MPI_COMM_WORLD"), QPen(Qt::magenta));
        settings.fileIOAppearance().setFileBrush(QStringLiteral("/tmp/out"), QBrush(Qt::darkRed), false);
        settings.markerAppearance().setMarkerFillBrush(
            QStringLiteral("phase"), QStringLiteral("user"), QBrush(Qt::darkGreen), false);
        settings.stateAppearance().setGroupColor(
            QStringLiteral("Default"), QStringLiteral("Application"), { QColor(Qt::darkBlue), {}, false });
        settings.stateNames().setStateName(m_context, 0, QStringLiteral("Solver"), false);
        settings.layout().setLabelColumnWidth(321);
        settings.colorScaleAppearance().restoreState({ { QStringLiteral("lessThanMinColor"), QColor(Qt::black) } });
        const QVariantHash filter { { QStringLiteral("description"), QStringLiteral("mine") },
            { QStringLiteral("type"), 0 }, { QStringLiteral("rules"), QVariantList() } };
        for (FilterSettings* filters :
            std::initializer_list<FilterSettings*> { settings.functionFilters(), settings.processFilters(),
                settings.messageFilters(), settings.ioFilters(), settings.collectiveFilters() })
            filters->appendFilter(m_context.traceId, filter);
    }

    TraceSettingsWorld m_world;
    ContextData m_context = sampleContext();
};

TEST_F(TraceSettingsVariantMapTest, EveryCategoryAndDisplayRoundTrips)
{
    const auto written = bound();
    changeEverything(*written);
    written->registerDisplay(&m_world.timeline);
    m_world.timeline.settings()->rows.setValue(77);
    const QByteArray bytes = written->toVariantMap(false, false);

    const QVariantHash map = mapOf(bytes);
    EXPECT_EQ(map.value("traceFileName").toString(), QStringLiteral("/data/app.otf2"));
    EXPECT_EQ(map.value("colorBlindness").toInt(), 1);
    const QVariantHash settings = map.value("settings").toHash();
    // Every category is in the file, each changed from its default.
    const QList<BaseSettings*> categories = written->saveBehaviors();
    EXPECT_EQ(settings.size() + 1, categories.size()); // and the display
    for (const BaseSettings* category : categories) {
        if (category->category() == BaseSettings::Display)
            continue;
        EXPECT_NE(category->saveState(), category->defaultState()) << category->storageName().toStdString();
    }

    // A second display object of the same kind stands for the reopened view.
    written->unregisterDisplay(m_world.timeline.settings());
    SampleDisplay reopenedTimeline(QStringLiteral("Timeline"));
    const auto read = bound();
    read->registerDisplay(&reopenedTimeline);
    read->applyVariantMap(bytes);
    EXPECT_FALSE(read->error()->isActive());
    for (const BaseSettings* category : read->saveBehaviors()) {
        const auto original = std::find_if(categories.cbegin(), categories.cend(),
            [&](const BaseSettings* other) { return other->storageName() == category->storageName(); });
        ASSERT_NE(original, categories.cend()) << category->storageName().toStdString();
        EXPECT_EQ(category->saveState(), (*original)->saveState()) << category->storageName().toStdString();
    }
    EXPECT_EQ(reopenedTimeline.settings()->rows.value(), 77);
    EXPECT_EQ(read->creationDate(), written->creationDate());
    read->unregisterDisplay(reopenedTimeline.settings());
}

TEST_F(TraceSettingsVariantMapTest, AFileThatDoesNotDecodeChangesNothing)
{
    const auto settings = bound();
    settings->general().setSourceCodeLocation(QStringLiteral("/kept"));
    QByteArray bytes = settings->toVariantMap(true, false);
    bytes[bytes.size() - 3] = bytes[bytes.size() - 3] == 'A' ? 'B' : 'A';
    settings->general().setSourceCodeLocation(QStringLiteral("/in use"));
    settings->applyVariantMap(bytes);
    EXPECT_TRUE(settings->error()->isActive());
    EXPECT_EQ(settings->error()->code(), TraceSettingsError::ChecksumMismatch);
    EXPECT_EQ(settings->general().sourceCodeLocation(), QStringLiteral("/in use"));
}

TEST_F(TraceSettingsVariantMapTest, KeptCategoriesWriteWhatWasRead)
{
    const auto source = bound();
    source->general().setSourceCodeLocation(QStringLiteral("/stored"));
    const QByteArray stored = source->toVariantMap(false, false);

    const auto settings = bound();
    settings->setSaveBehavior(QStringLiteral("misc"), TraceSettings::Keep);
    settings->setSaveBehavior(QStringLiteral("ColorScaleAppearance"), TraceSettings::Keep);
    // Nothing read yet: a kept category is left out, the colour scales are
    // always written.
    QVariantHash written = mapOf(settings->toVariantMap(false, false)).value("settings").toHash();
    EXPECT_FALSE(written.contains("misc"));
    EXPECT_TRUE(written.contains("ColorScaleAppearance"));

    settings->applyVariantMap(stored);
    settings->clearModified();
    settings->general().setSourceCodeLocation(QStringLiteral("/changed"));
    EXPECT_FALSE(settings->hasUnsavedChanges());
    written = mapOf(settings->toVariantMap(false, false)).value("settings").toHash();
    EXPECT_EQ(written.value("misc").toHash().value("sourceCodeLocation").toString(), QStringLiteral("/stored"));
    written = mapOf(settings->toVariantMap(false, true)).value("settings").toHash();
    EXPECT_FALSE(written.contains("misc"));
    written = mapOf(settings->toVariantMap(true, false)).value("settings").toHash();
    EXPECT_EQ(written.value("misc").toHash().value("sourceCodeLocation").toString(), QStringLiteral("/changed"));
}

TEST_F(TraceSettingsVariantMapTest, ModificationDateFollowsUnsavedChanges)
{
    const auto settings = bound();
    const QDateTime stored(QDate(2020, 5, 1), QTime(12, 0));
    settings->applyVariantMap(encodeSettingsFile({ { "modificationDate", stored }, { "creationDate", stored } }));
    settings->clearModified();
    EXPECT_EQ(mapOf(settings->toVariantMap(false, false)).value("modificationDate").toDateTime(), stored);
    settings->general().setSourceCodeLocation(QStringLiteral("/x"));
    EXPECT_GT(mapOf(settings->toVariantMap(false, false)).value("modificationDate").toDateTime(), stored);
}

TEST_F(TraceSettingsVariantMapTest, DisplaysRestoreFromTheFirstStoredEntryOfTheirKind)
{
    const QVariantHash file {
        { "displaysettings",
            QVariantHash {
                { "2",
                    QVariantHash {
                        { "storageName", "display::Timeline" }, { "data", QVariantHash { { "rows", 2 } } } } },
                { "1",
                    QVariantHash {
                        { "storageName", "display::Timeline" }, { "data", QVariantHash { { "rows", 1 } } } } },
                { "9", QVariantHash { { "storageName", "display::Timeline" } } },
            } },
        { "defaultDisplayStates", QVariantHash { { "display::Zoom", QVariantHash { { "rows", 40 } } } } },
    };
    SampleDisplay second(QStringLiteral("Timeline"));
    // Whatever the hash order of the run, the same entry wins.
    for (int run = 0; run < 3; ++run) {
        QHashSeed::resetRandomGlobalSeed();
        const auto settings = bound();
        settings->registerDisplay(&m_world.timeline);
        settings->registerDisplay(&second);
        settings->registerDisplay(&m_world.zoom);
        settings->applyVariantMap(encodeSettingsFile(file));
        EXPECT_EQ(m_world.timeline.settings()->rows.value(), 1);
        EXPECT_EQ(second.settings()->rows.value(), 1);
        EXPECT_EQ(m_world.zoom.settings()->rows.value(), 40);
        // The entry without data is no stored display.
        const QVariantHash displays = mapOf(settings->toVariantMap(false, false)).value("displaysettings").toHash();
        EXPECT_FALSE(displays.contains("9"));
        for (auto* display : { &m_world.timeline, &second, &m_world.zoom })
            settings->unregisterDisplay(display->settings());
    }
    // A new display of a kind with a default state starts from it.
    const auto settings = bound();
    settings->applyVariantMap(encodeSettingsFile(file));
    SampleDisplay newZoom(QStringLiteral("Zoom"));
    settings->restoreDisplay(&newZoom);
    EXPECT_EQ(newZoom.settings()->rows.value(), 40);
}

TEST_F(TraceSettingsVariantMapTest, KeptLayoutWritesTheDisplaysItWasReadWith)
{
    const QVariantHash file { { "displaysettings",
        QVariantHash {
            { "closed",
                QVariantHash { { "storageName", "display::Timeline" }, { "data", QVariantHash { { "rows", 3 } } } } },
            { "open",
                QVariantHash { { "storageName", "display::Timeline" }, { "data", QVariantHash { { "rows", 4 } } } } },
        } } };
    const auto settings = bound();
    settings->setSaveBehavior(QStringLiteral("TraceView"), TraceSettings::Keep);
    settings->applyVariantMap(encodeSettingsFile(file));
    // The layout restore re-created "open"; a new display joined.
    m_world.timeline.settings()->setInstanceId(QStringLiteral("open"));
    m_world.timeline.settings()->setStoredId(QStringLiteral("open"));
    settings->registerDisplay(&m_world.timeline);
    m_world.timeline.settings()->rows.setValue(5);
    SampleDisplay added(QStringLiteral("Timeline"));
    settings->registerDisplay(&added);

    const QVariantHash displays = mapOf(settings->toVariantMap(false, false)).value("displaysettings").toHash();
    EXPECT_EQ(displays.keys().size(), 2);
    EXPECT_EQ(displays.value("closed").toHash().value("data").toHash().value("rows"), 3);
    EXPECT_EQ(displays.value("open").toHash().value("data").toHash().value("rows"), 5);
    settings->unregisterDisplay(m_world.timeline.settings());
    settings->unregisterDisplay(added.settings());
}

TEST_F(TraceSettingsVariantMapTest, RebuiltDisplaysAdoptTheirStoredEntryUnderFreshIdentifiers)
{
    const QVariantHash file { { "displaysettings",
        QVariantHash { { "saved",
            QVariantHash { { "storageName", "display::Timeline" }, { "data", QVariantHash { { "rows", 6 } } } } } } } };
    const auto settings = bound();
    settings->applyVariantMap(encodeSettingsFile(file));

    SampleDisplay first(QStringLiteral("Timeline"));
    SampleDisplay second(QStringLiteral("Timeline"));
    EXPECT_FALSE(settings->adoptStoredDisplay(&first, QStringLiteral("unknown")));
    EXPECT_TRUE(first.settings()->storedId().isEmpty());
    EXPECT_TRUE(first.settings()->instanceId().isEmpty());
    EXPECT_FALSE(settings->adoptStoredDisplay(nullptr, QStringLiteral("saved")));

    // Two displays rebuilt from one entry: each takes its state and an
    // identifier of its own, and the entry is filed under the latest.
    ASSERT_TRUE(settings->adoptStoredDisplay(&first, QStringLiteral("saved")));
    EXPECT_EQ(first.settings()->rows.value(), 6);
    EXPECT_EQ(first.settings()->storedId(), QStringLiteral("saved"));
    const QString firstId = first.settings()->instanceId();
    EXPECT_TRUE(firstId.startsWith(QString::number(reinterpret_cast<quintptr>(&first))));
    EXPECT_FALSE(settings->adoptStoredDisplay(&second, QStringLiteral("saved")));
    ASSERT_TRUE(settings->adoptStoredDisplay(&second, firstId));
    EXPECT_EQ(second.settings()->rows.value(), 6);
    EXPECT_NE(second.settings()->instanceId(), firstId);
}

TEST_F(TraceSettingsVariantMapTest, ImportMergesFiltersWhereLoadingReplacesThem)
{
    const QVariantHash imported { { "description", "imported" }, { "type", 0 }, { "rules", QVariantList() } };
    const QVariantHash file { { "settings",
        QVariantHash { { "FunctionFilters",
                           QVariantHash { { "other-trace",
                               QVariantHash { { "activeFilter", -1 }, { "filters", QVariantList { imported } } } } } },
            { "misc", QVariantHash { { "sourceCodeLocation", "/imported" } } } } } };
    const QByteArray bytes = encodeSettingsFile(file);
    const QVariantHash own { { "description", "own" }, { "type", 0 }, { "rules", QVariantList() } };

    const auto merged = bound();
    merged->functionFilters()->appendFilter(m_context.traceId, own);
    merged->fromVariantMap(bytes, { QStringLiteral("FunctionFilters") }, true);
    // Appended to the current trace's list; the unselected category stays.
    ASSERT_EQ(merged->functionFilters()->filterCount(m_context.traceId), 2);
    EXPECT_EQ(merged->functionFilters()->filter(m_context.traceId, 1).value("description"), "imported");
    EXPECT_EQ(merged->functionFilters()->filterCount("other-trace"), 0);
    EXPECT_TRUE(merged->general().sourceCodeLocation().isEmpty());

    const auto replaced = bound();
    replaced->functionFilters()->appendFilter(m_context.traceId, own);
    replaced->applyVariantMap(bytes);
    EXPECT_EQ(replaced->functionFilters()->filterCount(m_context.traceId), 0);
    EXPECT_EQ(replaced->functionFilters()->filterCount("other-trace"), 1);
    EXPECT_EQ(replaced->general().sourceCodeLocation(), QStringLiteral("/imported"));
}

class TraceSettingsColorBlindnessTest : public TraceSettingsVariantMapTest,
                                        public ::testing::WithParamInterface<int> { };

TEST_P(TraceSettingsColorBlindnessTest, PresetAndBack)
{
    const int mode = GetParam();
    const auto settings = bound();
    // The user's own colours of the default schema.
    settings->stateAppearance().setGroupColor(
        QStringLiteral("Default"), QStringLiteral("Application"), { QColor(Qt::darkYellow), {}, false });
    const StateSchema own = settings->stateAppearance().schemas.value(QStringLiteral("Default"));
    const ColorGradient scale = settings->colorScaleAppearance().defaultColorGradient();

    m_world.application.colorBlindness = mode;
    settings->applyColorBlindness();
    EXPECT_EQ(settings->appliedColorBlindness(), mode);
    const QString schema = ColorBlindnessPresets::schemaName(mode);
    EXPECT_EQ(settings->stateAppearance().currentSchema, schema);
    const QColor expected
        = mode == ColorBlindnessPresets::redGreen ? QColor(0x00, 0xFF, 0x00) : QColor(0x19, 0x00, 0x9B);
    EXPECT_EQ(settings->stateAppearance().groupEntry(schema, QStringLiteral("Application")).fillBrush, expected);
    EXPECT_EQ(settings->colorScaleAppearance().defaultColorGradient().at(0), QColor(0, 0, 255));
    EXPECT_NE(settings->colorScaleAppearance().defaultColorGradient(), scale);

    // A second time changes nothing.
    settings->stateAppearance().currentSchema = QStringLiteral("Default");
    settings->applyColorBlindness();
    EXPECT_EQ(settings->stateAppearance().currentSchema, QStringLiteral("Default"));

    m_world.application.colorBlindness = ColorBlindnessPresets::normalVision;
    settings->applyColorBlindness();
    EXPECT_EQ(settings->stateAppearance().currentSchema, QStringLiteral("Default"));
    EXPECT_EQ(settings->stateAppearance().schemas.value(QStringLiteral("Default")), own);
    EXPECT_EQ(settings->colorScaleAppearance().defaultColorGradient(), scale);
}

INSTANTIATE_TEST_SUITE_P(Modes, TraceSettingsColorBlindnessTest,
    ::testing::Values(ColorBlindnessPresets::redGreen, ColorBlindnessPresets::blueYellow));

TEST_F(TraceSettingsVariantMapTest, ReadingAFileOfAnotherModeAppliesTheCurrentPreset)
{
    const auto settings = bound();
    m_world.application.colorBlindness = ColorBlindnessPresets::redGreen;
    settings->applyVariantMap(encodeSettingsFile({ { "colorBlindness", 1 } }));
    EXPECT_EQ(settings->appliedColorBlindness(), ColorBlindnessPresets::redGreen);
    EXPECT_EQ(settings->stateAppearance().currentSchema, ColorBlindnessPresets::schemaName(2));
    // The preset's own file is what a trace without one starts from.
    EXPECT_EQ(settings->defaultSettingsFile(), ColorBlindnessPresets::settingsFile(2));
    m_world.application.colorBlindness = ColorBlindnessPresets::normalVision;
}

} // namespace
