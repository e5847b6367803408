// The general settings: their 17 stored keys and defaults, restores that
// keep a field whose value is missing or unusable, setters that signal only
// on a change, and the event modes' names and icons.

#include "settings/GeneralSettings.h"

#include "support/MessageLog.h"

#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

TEST(GeneralSettingsTest, DefaultState)
{
    const GeneralSettings settings;
    EXPECT_EQ(settings.title(), "General");
    EXPECT_EQ(settings.storageName(), "misc");
    EXPECT_EQ(settings.category(), 1);
    EXPECT_EQ(settings.durationFormat(), 40);
    const QVariantHash state = settings.defaultState();
    EXPECT_EQ(state.size(), 17);
    EXPECT_EQ(state, settings.saveState());
    EXPECT_FALSE(state.contains("durationFormat"));
    EXPECT_EQ(state.value("timeMode"), QVariant(2));
    EXPECT_EQ(state.value("eventMode"), QVariant(3));
    EXPECT_EQ(state.value("automaticallyOpenContextInformationDisplay"), QVariant(true));
    EXPECT_EQ(state.value("useGradient"), QVariant(false));
    EXPECT_EQ(state.value("zoomEnd"), QVariant(0.0));
    EXPECT_EQ(state.value("loadCollectives"), QVariant(true));
    EXPECT_EQ(state.value("partialLoadedProcesses"), QVariant(QVariantList()));
    EXPECT_EQ(state.value("counterFilter"), QVariant(QStringList()));
    EXPECT_TRUE(state.contains("processOrder"));
    EXPECT_FALSE(state.value("processOrder").isValid());
}

TEST(GeneralSettingsTest, SavedStateRestoresIntoAFreshObject)
{
    GeneralSettings changed;
    changed.setTimeMode(TimeMode::Ticks);
    changed.setEventMode(GeneralSettings::Samples);
    changed.setUseGradient(true);
    changed.setSourceCodeLocation("/src");
    changed.setZoom({ 1.5, 2.5 });
    changed.setPartialLoadedTimeRange({ 0.5, 9.0 });
    changed.setPartialLoadedProcesses({ 0, 3, 7, 7 });
    changed.setLoadIOEvents(false);
    changed.setCounterFilter({ "PAPI_TOT_CYC" });
    changed.setStateFilter({ "main", "MPI_Send" });
    changed.setDurationFormat(1);
    GeneralSettings restored;
    restored.restoreState(changed.saveState());
    EXPECT_EQ(restored.saveState(), changed.saveState());
    EXPECT_EQ(restored.durationFormat(), 40);
    EXPECT_FALSE(restored.isModified());
}

TEST(GeneralSettingsTest, RestoreKeepsWhatIsMissingOrUnusable)
{
    GeneralSettings settings;
    settings.setZoom({ 1.0, 2.0 });
    settings.setModified(false);
    const QVariantHash before = settings.saveState();
    QSignalSpy changes(&settings, &BaseSettings::change);

    settings.restoreState({});
    EXPECT_EQ(settings.saveState(), before);

    const testsupport::MessageLog log({ QtInfoMsg });
    settings.restoreState({ { "timeMode", QString("soon") }, { "zoomBegin", std::nan("") },
        { "useGradient", QVariant::fromValue(QUrl("x:y")) }, { "zoomEnd", 5.0 },
        { "processOrder", QVariantHash { { "rootProcesses", QVariantList { 1 } } } } });
    EXPECT_EQ(settings.timeMode(), TimeMode::Date);
    EXPECT_EQ(settings.zoom(), (TimeRange { 1.0, 5.0 }));
    EXPECT_FALSE(settings.useGradient());
    EXPECT_EQ(settings.processOrder().toHash().value("rootProcesses"), QVariant(QVariantList { 1 }));
    EXPECT_EQ(log.lines().size(), 3) << log.lines().join("\n").toStdString();

    settings.restoreState({ { "partialLoadedProcesses", QVariantList { 3, QString("x"), 5 } } });
    EXPECT_EQ(settings.partialLoadedProcesses(), (QList<int> { 3, 0, 5 }));
    settings.restoreState({ { "partialLoadedProcesses", QVariantList() } });
    EXPECT_TRUE(settings.partialLoadedProcesses().isEmpty());

    // A restore neither marks nor signals.
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(settings.isModified());
}

TEST(GeneralSettingsTest, SettersSignalOnlyOnAChange)
{
    struct Row {
        const char* what;
        std::function<void(GeneralSettings&)> same;
        std::function<void(GeneralSettings&)> other;
        const char* ownSignal; // after change(); null for none
    };
    const std::vector<Row> rows = {
        { "time mode", [](auto& s) { s.setTimeMode(TimeMode::Date); },
            [](auto& s) { s.setTimeMode(TimeMode::Seconds); }, SIGNAL(timeModeChanged()) },
        { "duration format", [](auto& s) { s.setDurationFormat(40); }, [](auto& s) { s.setDurationFormat(8); },
            SIGNAL(timeModeChanged()) },
        { "event mode", [](auto& s) { s.setEventMode(GeneralSettings::Both); },
            [](auto& s) { s.setEventMode(GeneralSettings::Events); }, SIGNAL(eventModeChanged()) },
        { "gradient", [](auto& s) { s.setUseGradient(false); }, [](auto& s) { s.setUseGradient(true); },
            SIGNAL(gradientModeChanged()) },
        { "context view", [](auto& s) { s.setAutomaticallyOpenContextInformationDisplay(true); },
            [](auto& s) { s.setAutomaticallyOpenContextInformationDisplay(false); }, nullptr },
        { "source location", [](auto& s) { s.setSourceCodeLocation(""); },
            [](auto& s) { s.setSourceCodeLocation("/src"); }, nullptr },
        { "prefix", [](auto& s) { s.setPrefixToDeleteFromSourceCodeLocation(""); },
            [](auto& s) { s.setPrefixToDeleteFromSourceCodeLocation("/build"); }, nullptr },
        { "zoom end",
            [](auto& s) {
                s.setZoom({ 0, 0 });
            },
            [](auto& s) {
                s.setZoom({ 0, 1 });
            },
            nullptr },
        { "partial range",
            [](auto& s) {
                s.setPartialLoadedTimeRange({ 0, 0 });
            },
            [](auto& s) {
                s.setPartialLoadedTimeRange({ 2, 0 });
            },
            nullptr },
        { "messages", [](auto& s) { s.setLoadMessages(true); }, [](auto& s) { s.setLoadMessages(false); }, nullptr },
        { "I/O", [](auto& s) { s.setLoadIOEvents(true); }, [](auto& s) { s.setLoadIOEvents(false); }, nullptr },
        { "collectives", [](auto& s) { s.setLoadCollectives(true); }, [](auto& s) { s.setLoadCollectives(false); },
            nullptr },
        { "processes", [](auto& s) { s.setPartialLoadedProcesses({}); },
            [](auto& s) {
                s.setPartialLoadedProcesses({ 1, 2 });
            },
            nullptr },
        { "counters", [](auto& s) { s.setCounterFilter({}); }, [](auto& s) { s.setCounterFilter({ "c" }); }, nullptr },
        { "functions", [](auto& s) { s.setStateFilter({}); }, [](auto& s) { s.setStateFilter({ "f" }); }, nullptr },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        GeneralSettings settings;
        std::vector<QString> heard;
        QObject::connect(&settings, &BaseSettings::change, [&] { heard.push_back("change"); });
        QObject::connect(
            &settings, &GeneralSettings::timeModeChanged, [&] { heard.push_back(SIGNAL(timeModeChanged())); });
        QObject::connect(
            &settings, &GeneralSettings::eventModeChanged, [&] { heard.push_back(SIGNAL(eventModeChanged())); });
        QObject::connect(
            &settings, &GeneralSettings::gradientModeChanged, [&] { heard.push_back(SIGNAL(gradientModeChanged())); });
        row.same(settings);
        EXPECT_TRUE(heard.empty());
        EXPECT_FALSE(settings.isModified());
        row.other(settings);
        EXPECT_TRUE(settings.isModified());
        std::vector<QString> expected { "change" };
        if (row.ownSignal)
            expected.push_back(row.ownSignal);
        EXPECT_EQ(heard, expected);
    }
}

TEST(GeneralSettingsTest, EventModeNamesAndIcons)
{
    EXPECT_EQ(GeneralSettings::eventModeName(GeneralSettings::ApplyGlobal), "Apply Global Mode");
    EXPECT_EQ(GeneralSettings::eventModeName(GeneralSettings::Both), "Both");
    EXPECT_TRUE(GeneralSettings::eventModeName(static_cast<GeneralSettings::EventMode>(4)).isNull());
    EXPECT_TRUE(GeneralSettings::eventModeIcon(GeneralSettings::ApplyGlobal).isNull());
    EXPECT_TRUE(GeneralSettings::eventModeIcon(static_cast<GeneralSettings::EventMode>(7)).isNull());
    for (const auto mode : { GeneralSettings::Events, GeneralSettings::Samples, GeneralSettings::Both }) {
        const QIcon icon = GeneralSettings::eventModeIcon(mode);
        EXPECT_FALSE(icon.pixmap(16, 16).isNull()) << mode;
    }
}

} // namespace
