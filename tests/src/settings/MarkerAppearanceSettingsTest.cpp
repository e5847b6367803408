// Marker appearance: colours keyed by marker and group name with severity
// defaults, the stored form through saveState/restoreState and the settings
// file, restores that add the user's markers without duplicating or
// overwriting any, wrong-typed values, and the merge into a trace's context.

#include "settings/MarkerAppearanceSettings.h"

#include "support/MessageLog.h"
#include "support/SettingsCategoryChecks.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

namespace {

using testsupport::MessageLog;

struct Spies {
    explicit Spies(MarkerAppearanceSettings& settings)
        : changes(&settings, &BaseSettings::change)
        , markers(&settings, &MarkerAppearanceSettings::allMarkersChanged)
    {
    }
    QSignalSpy changes;
    QSignalSpy markers;
};

// Two kinds in one group and three markers made by the user.
void addCustomMarkers(MarkerAppearanceSettings& settings)
{
    settings.customGroups.insert(5, "Notes");
    settings.customMarkers.insert(100, { "Todo", 5, 1 });
    settings.customMarkers.insert(101, { "Slow", 5, 3 });
    settings.customEvents = {
        { 1.5, 0, 100, "check this", 0.0, true, 0 },
        { 2.0, 3, 101, "waits", 0.25, true, 1 },
        { 2.0, 3, 101, "waits", 0.25, true, 2 },
    };
}

TEST(MarkerAppearanceSettings, DescribesItselfAndItsDefaults)
{
    const MarkerAppearanceSettings settings;
    EXPECT_EQ(settings.title(), "Markers");
    EXPECT_EQ(settings.storageName(), "MarkerAppearance");
    EXPECT_EQ(settings.category(), 3);
    const QVariantHash expected { { "markers", QVariantList() } };
    EXPECT_EQ(settings.defaultState(), expected);
    EXPECT_EQ(settings.saveState(), expected);
    EXPECT_EQ(settings.translucentBrush(), QBrush(QColor(255, 255, 255, 150)));
    EXPECT_EQ(settings.wideHighlightPen().widthF(), 2.0);
    EXPECT_EQ(settings.wideHighlightPen().joinStyle(), Qt::MiterJoin);
    EXPECT_EQ(settings.wideHighlightPen().color(), settings.highlightPen().color());
    EXPECT_EQ(settings.highlightGradient().stops().size(), 5);
    EXPECT_EQ(settings.highlightGradient().stops().at(2), (QGradientStop { 0.5, QColor(255, 255, 0) }));
}

TEST(MarkerAppearanceSettings, FillBrushFallsBackToTheSeverity)
{
    MarkerAppearanceSettings settings;
    settings.setMarkerFillBrush("Todo", "Notes", QBrush(Qt::magenta), false);
    settings.restoreState({ { "markers",
        QVariantList {
            QVariantHash { { "name", "Bare" }, { "groupName", "Notes" }, { "saveState", QVariantHash() } } } } });
    struct Row {
        QString name;
        QString group;
        int severity;
        QBrush expected;
    };
    const std::vector<Row> rows {
        { "Todo", "Notes", 3, QBrush(Qt::magenta) },
        // Names and groups compare exactly.
        { "Todo", "notes", 3, QBrush(QColor(51, 51, 255)) },
        { "Other", "Notes", 0, QBrush(QColor(255, 255, 0)) },
        { "Other", "Notes", 1, QBrush(QColor(255, 0, 0)) },
        { "Other", "Notes", 2, QBrush(QColor(255, 204, 0)) },
        { "Other", "Notes", 7, QBrush(QColor(255, 255, 0)) },
        { "Other", "Notes", -1, QBrush(QColor(255, 255, 0)) },
        // Stored without a colour: no fill, not the severity's.
        { "Bare", "Notes", 2, QBrush() },
    };
    for (const Row& row : rows) {
        EXPECT_EQ(settings.markerFillBrush(row.name, row.group, row.severity), row.expected)
            << row.name.toStdString() << "/" << row.group.toStdString() << " " << row.severity;
    }
}

TEST(MarkerAppearanceSettings, SetFillBrushMarksAndSignals)
{
    MarkerAppearanceSettings settings;
    Spies spies(settings);
    settings.setMarkerFillBrush("Todo", "Notes", QBrush(Qt::red), false);
    EXPECT_TRUE(settings.isModified());
    EXPECT_EQ(spies.changes.count(), 1);
    EXPECT_EQ(spies.markers.count(), 0);
    // Stored again without comparing.
    settings.setMarkerFillBrush("Todo", "Notes", QBrush(Qt::red), true);
    EXPECT_EQ(spies.changes.count(), 2);
    EXPECT_EQ(spies.markers.count(), 1);
}

TEST(MarkerAppearanceSettings, SavedKeysFollowTheContent)
{
    struct Row {
        const char* what;
        std::function<void(MarkerAppearanceSettings&)> fill;
        QStringList keys;
    };
    const std::vector<Row> rows {
        { "fresh", [](auto&) {}, { "markers" } },
        { "groups only", [](auto& s) { s.customGroups.insert(1, "G"); }, { "markers" } },
        { "events only",
            [](auto& s) {
                s.customEvents.append({ 1, 0, 0, "", 0, true, 0 });
            },
            { "customEvents", "markers" } },
        { "everything", addCustomMarkers, { "customEvents", "customGroups", "customMarkers", "markers" } },
        { "cleared",
            [](auto& s) {
                addCustomMarkers(s);
                s.setMarkerFillBrush("Todo", "Notes", Qt::red, false);
                s.clear();
            },
            { "customEvents", "customGroups", "customMarkers", "markers" } },
    };
    for (const Row& row : rows) {
        MarkerAppearanceSettings settings;
        row.fill(settings);
        QStringList keys = settings.saveState().keys();
        keys.sort();
        EXPECT_EQ(keys, row.keys) << row.what;
        EXPECT_EQ(settings.saveState().value("markers"), QVariant(QVariantList())) << row.what;
    }
}

TEST(MarkerAppearanceSettings, SavedStateRoundTrips)
{
    MarkerAppearanceSettings edited;
    addCustomMarkers(edited);
    edited.setMarkerFillBrush("Todo", "Notes", QBrush(QColor(1, 2, 3)), false);
    edited.setMarkerFillBrush("Barrier", "MPI", QBrush(Qt::green, Qt::Dense4Pattern), false);

    const std::vector<std::pair<const char*, QVariantHash>> states {
        { "saveState", edited.saveState() },
        { "settings file", testsupport::throughSettingsFile(edited) },
    };
    for (const auto& [path, state] : states) {
        MarkerAppearanceSettings restored;
        Spies spies(restored);
        restored.restoreState(state);
        EXPECT_EQ(restored.markers(), edited.markers()) << path;
        EXPECT_EQ(restored.customEvents, edited.customEvents) << path;
        EXPECT_EQ(restored.customMarkers.keys(), edited.customMarkers.keys()) << path;
        EXPECT_EQ(restored.customMarkers.value(101).name, "Slow") << path;
        EXPECT_EQ(restored.customMarkers.value(101).severity, 3) << path;
        EXPECT_EQ(restored.customGroups, edited.customGroups) << path;
        EXPECT_EQ(restored.saveState(), edited.saveState()) << path;
        EXPECT_EQ(spies.markers.count(), 1) << path;
        EXPECT_EQ(spies.changes.count(), 0) << path;
        EXPECT_FALSE(restored.isModified()) << path;

        // Restoring it again adds nothing.
        restored.restoreState(state);
        EXPECT_EQ(restored.customEvents, edited.customEvents) << path;
        EXPECT_EQ(restored.customMarkers.size(), 2) << path;
    }
}

// Markers imported from another trace's settings are all added; a kind or
// group whose id is taken by another moves to a free id and its markers
// follow it.
TEST(MarkerAppearanceSettings, ImportKeepsBothSetsOfCustomMarkers)
{
    MarkerAppearanceSettings other;
    other.customGroups.insert(5, "Mine");
    other.customGroups.insert(6, "Notes");
    other.customMarkers.insert(100, { "Todo", 5, 1 });
    other.customMarkers.insert(102, { "Done", 6, 0 });
    other.customEvents = { { 9.0, 1, 100, "mine", 0.0, true, 0 }, { 1.5, 0, 102, "", 0.0, true, 1 } };

    MarkerAppearanceSettings settings;
    addCustomMarkers(settings);
    settings.restoreState(testsupport::throughSettingsFile(other));

    // Group 5 is "Notes" here: "Mine" moves to 7, past every id in use.
    EXPECT_EQ(settings.customGroups, (QHash<std::int32_t, QString> { { 5, "Notes" }, { 6, "Notes" }, { 7, "Mine" } }));
    ASSERT_EQ(settings.customMarkers.size(), 4);
    // Kind 100 here is ("Todo", 5); the import's is ("Todo", 7) after the
    // move, so it takes 103.
    EXPECT_EQ(settings.customMarkers.value(100).group, 5);
    EXPECT_EQ(settings.customMarkers.value(103).name, "Todo");
    EXPECT_EQ(settings.customMarkers.value(103).group, 7);
    EXPECT_EQ(settings.customMarkers.value(102).group, 6);
    ASSERT_EQ(settings.customEvents.size(), 5);
    EXPECT_EQ(settings.customEvents[3], (MarkerEvent { 9.0, 1, 103, "mine", 0.0, true, 3 }));
    EXPECT_EQ(settings.customEvents[4], (MarkerEvent { 1.5, 0, 102, "", 0.0, true, 4 }));
}

TEST(MarkerAppearanceSettings, DamagedStoredEntries)
{
    const QVariantHash event { { "time", 2.0 }, { "process", 1 }, { "marker", 12 }, { "description", "d" },
        { "duration", 0.0 }, { "isCustom", true } };
    QVariantHash withoutTime = event;
    withoutTime.remove("time");
    QVariantHash infinite = event;
    infinite.insert("time", std::numeric_limits<double>::infinity());
    const QVariantHash kind { { "group", 1 }, { "name", "K" }, { "severities", 2 } };
    struct Row {
        const char* what;
        QVariantHash state;
        QList<std::int32_t> kinds;
        int events;
        int messages;
    };
    const std::vector<Row> rows {
        { "numbered kind", { { "customMarkers", QVariantHash { { "12", kind } } } }, { 12 }, 0, 0 },
        { "kind without id", { { "customMarkers", QVariantHash { { "x", kind }, { "3", kind } } } }, { 3 }, 0, 1 },
        { "kind without severity", { { "customMarkers", QVariantHash { { "4", QVariantHash { { "name", "K" } } } } } },
            {}, 0, 0 },
        // An incomplete or unusable event is left out alone.
        { "incomplete event", { { "customEvents", QVariantList { withoutTime, event } } }, {}, 1, 0 },
        { "infinite time", { { "customEvents", QVariantList { infinite, event } } }, {}, 1, 1 },
    };
    for (const Row& row : rows) {
        MarkerAppearanceSettings settings;
        MessageLog log({ QtDebugMsg, QtInfoMsg });
        settings.restoreState(row.state);
        EXPECT_EQ(settings.customMarkers.keys(), row.kinds) << row.what;
        EXPECT_EQ(settings.customEvents.size(), row.events) << row.what;
        EXPECT_EQ(log.lines().size(), row.messages) << row.what;
        for (qsizetype i = 0; i < settings.customEvents.size(); ++i)
            EXPECT_EQ(settings.customEvents[i].id, i) << row.what;
    }
}

// A value of the wrong type reads as its default after one message.
TEST(MarkerAppearanceSettings, WrongTypedValuesReadAsDefaults)
{
    const QVariantList notAValue { 1, 2 };
    const auto colour = [](const QVariant& brush) {
        return QVariantHash { { "markers",
            QVariantList { QVariantHash {
                { "name", "M" }, { "groupName", "G" }, { "saveState", QVariantHash { { "fillBrush", brush } } } } } } };
    };
    testsupport::expectWrongTypedValuesRead<MarkerAppearanceSettings>({
        { "brush", colour(notAValue), [](const auto& s) { return s.markerFillBrush("M", "G", 1) == QBrush(); } },
        { "colour table", { { "markers", 5 } }, [](const auto& s) { return s.markers().empty(); } },
        { "event time",
            { { "customEvents",
                QVariantList { QVariantHash { { "time", notAValue }, { "process", 1 }, { "marker", 2 },
                    { "description", "d" }, { "duration", 0.5 }, { "isCustom", true } } } } },
            [](const auto& s) {
                return s.customEvents == QList<MarkerEvent> { { 0.0, 1, 2, "d", 0.5, true, 0 } };
            } },
        { "kind severity",
            { { "customMarkers",
                QVariantHash {
                    { "7", QVariantHash { { "group", 1 }, { "name", "K" }, { "severities", notAValue } } } } } },
            [](const auto& s) {
                return s.customMarkers.value(7).severity == 0 && s.customMarkers.value(7).name == "K";
            } },
        { "group table", { { "customGroups", "groups" } }, [](const auto& s) { return s.customGroups.isEmpty(); } },
    });
}

TEST(MarkerAppearanceSettings, MergesCustomMarkersIntoTheContext)
{
    MarkerAppearanceSettings settings;
    addCustomMarkers(settings);
    ContextData context;
    context.markerGroups.insert(1, "Trace");
    context.markerDefinitions.insert(1, { "Phase", 1, 0 });
    // The trace's own marker with a number equal to a custom one's id.
    context.markers.append({ 0.5, 2, 1, "phase", 0.0, false, 1 });

    EXPECT_TRUE(settings.mergeCustomMarkers(context));
    ASSERT_EQ(context.markers.size(), 4);
    EXPECT_EQ(context.markers[1].token, 100);
    EXPECT_EQ(context.markers[2].customNumber, 1);
    EXPECT_TRUE(context.markers[3].custom);
    EXPECT_EQ(context.markerDefinitions.value(101).name, "Slow");
    EXPECT_EQ(context.markerDefinitions.value(1).name, "Phase");
    EXPECT_EQ(context.markerGroups.value(5), "Notes");

    EXPECT_FALSE(settings.mergeCustomMarkers(context));
    EXPECT_EQ(context.markers.size(), 4);
    settings.customEvents.append({ 4.0, 0, 100, "later", 0.0, true, 3 });
    EXPECT_TRUE(settings.mergeCustomMarkers(context));
    EXPECT_EQ(context.markers.size(), 5);
}

} // namespace
