#include "display/CallTreeDisplay/CallTreeSettings.h"
#include "display/IoSummaryTimelineDisplay/IoSummaryTimelineSettings.h"
#include "display/MessageSummaryTimelineDisplay/MessageSummaryTimelineSettings.h"
#include "display/ProcessSummaryDisplay/ProcessSummarySettings.h"
#include "display/ProcessTimelineDisplay/ProcessTimelineDisplaySettings.h"
#include "display/TimeScaleDisplay/TimeScaleDisplaySettings.h"
#include "display/ZoomDisplay/ZoomDisplaySettings.h"

#include "support/MessageLog.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using testsupport::MessageLog;

const QVariant noSelection = QVariantList { -1, QString() };

const QVariantHash summaryTimelineBase {
    { "sortColumn", 0 },
    { "sortOrder", 1 },
    { "showStatusLine", true },
    { "drawLines", true },
    { "stepSize", 8u },
    { "interpolation", false },
};

QVariantHash withBase(QVariantHash own)
{
    own.insert(summaryTimelineBase);
    return own;
}

struct ClassRow {
    QString storageName;
    QString title;
    std::function<std::unique_ptr<DisplaySettings>()> make;
    QVariantHash defaults;
};

const std::vector<ClassRow>& classRows()
{
    static const std::vector<ClassRow> rows {
        { "display::CallTree", "Call Tree", [] { return std::make_unique<CallTreeSettings>(); },
            {
                { "showMinCount", false },
                { "showMaxCount", false },
                { "showMinHits", false },
                { "showMaxHits", false },
                { "showMinIncTime", true },
                { "showMaxIncTime", true },
                { "showMinExcTime", false },
                { "showMaxExcTime", false },
                { "showCount", false },
                { "showHits", false },
                { "showIncTime", true },
                { "showExcTime", false },
                { "showCaption", true },
                { "useNotation", false },
                { "process", QString() },
                { "eventMode", 0 },
            } },
        { "display::IoSummaryTimeline", "I/O Summary Timeline",
            [] { return std::make_unique<IoSummaryTimelineSettings>(); },
            withBase({
                { "accessType", 2 },
                { "selectedType", QString() },
                { "metric", 0 },
                { "grouping", 0 },
                { "location", QString() },
                { "paradigmType", 0 },
                { "paradigm", QString() },
            }) },
        { "display::MessageSummaryTimeline", "Message Summary Timeline",
            [] { return std::make_unique<MessageSummaryTimelineSettings>(); },
            withBase({
                { "metric", 1 },
                { "grouping", 0 },
                { "includeRMA", false },
                { "sender", noSelection },
                { "receiver", noSelection },
            }) },
        { "display::ProcessSummary", "Process Summary", [] { return std::make_unique<ProcessSummarySettings>(); },
            {
                { "metric", 1 },
                { "eventCategory", 0 },
                { "autoCalcNumOfClusters", true },
                { "clusteringEnabled", true },
                { "numberOfClusters", 1 },
                { "numberOfFunctions", 10 },
                { "omittedFunctions", QVariantList() },
                { "showCaption", true },
                { "mode", 0 },
                { "eventMode", 0 },
                { "legendWidth", 0 },
                { "locationOrFilter", noSelection },
                { "showPoints", true },
                { "sorting", 2 },
            } },
        { "display::ProcessTimelineDisplay", "Process Timeline",
            [] { return std::make_unique<ProcessTimelineDisplaySettings>(); },
            {
                { "processName", QString() },
                { "inclusiveSumMode", true },
                { "showStates", true },
                { "showMessages", true },
                { "showIO", true },
                { "showMarkers", true },
                { "showCaption", true },
                { "showFind", false },
                { "findName", QString() },
                { "findType", 0 },
                { "fitToChart", false },
                { "textHeight", true },
                { "fitToCustomHeight", false },
                { "customHeight", 20u },
                { "eventMode", 0 },
            } },
        { "display::TimeScaleDisplay", "Time Axis", [] { return std::make_unique<TimeScaleDisplaySettings>(); },
            { { "useOffsetMode", false } } },
        { "display::ZoomDisplay", "Zoom Display", [] { return std::make_unique<ZoomDisplaySettings>(); }, {} },
    };
    return rows;
}

// Every class registers its keys without a duplicate (that would throw),
// stores them under its own name and starts from exactly its defaults.
TEST(DisplaySettingsClasses, FreshObjectsHoldTheirDefaults)
{
    QSet<QString> storageNames;
    for (const ClassRow& row : classRows()) {
        std::unique_ptr<DisplaySettings> settings;
        ASSERT_NO_THROW(settings = row.make()) << row.storageName.toStdString();
        EXPECT_EQ(settings->storageName(), row.storageName);
        EXPECT_EQ(settings->title(), row.title);
        EXPECT_EQ(settings->category(), BaseSettings::Display);
        EXPECT_EQ(settings->saveState(), row.defaults) << row.storageName.toStdString();
        EXPECT_EQ(settings->defaultState(), row.defaults) << row.storageName.toStdString();
        storageNames.insert(settings->storageName());
    }
    EXPECT_EQ(storageNames.size(), qsizetype(classRows().size()));
}

// Any state a class saved comes back whole in a fresh object.
TEST(DisplaySettingsClasses, EditedStatesRoundTrip)
{
    MessageSummaryTimelineSettings messages;
    messages.sender.setValue({ 4, "rank 4" });
    messages.includeRMA.setValue(true);
    messages.stepSize.setValue(2);
    messages.sortColumn.setValue(SummaryTimelineBaseSettings::ByName);
    MessageSummaryTimelineSettings messagesBack;
    messagesBack.restoreState(messages.saveState());
    EXPECT_EQ(messagesBack.saveState(), messages.saveState());
    EXPECT_TRUE((messagesBack.sender.value() == MessageSummaryTimelineSettings::Selection(4, "rank 4")));
    EXPECT_EQ(messagesBack.stepSize.value(), 2u);
    EXPECT_EQ(messagesBack.sortColumn.value(), SummaryTimelineBaseSettings::ByName);

    ProcessSummarySettings summary;
    summary.omittedFunctions.setValue({ 3, 1, 4 });
    summary.mode.setValue(ProcessSummarySettings::Kiviat);
    summary.sorting.setValue(ProcessSummarySettings::ByValueAscending);
    summary.eventMode.setValue(EventMode::Samples);
    ProcessSummarySettings summaryBack;
    summaryBack.restoreState(summary.saveState());
    EXPECT_EQ(summaryBack.saveState(), summary.saveState());
    EXPECT_EQ(summaryBack.omittedFunctions.value(), (QList<int> { 3, 1, 4 }));
    EXPECT_EQ(summaryBack.mode.value(), ProcessSummarySettings::Kiviat);
    EXPECT_EQ(summaryBack.sorting.value(), ProcessSummarySettings::ByValueAscending);
    EXPECT_EQ(summaryBack.eventMode.value(), EventMode::Samples);

    ProcessTimelineDisplaySettings timeline;
    timeline.processName.setValue("Process 3");
    timeline.customHeight.setValue(35);
    ProcessTimelineDisplaySettings timelineBack;
    timelineBack.restoreState(timeline.saveState());
    EXPECT_EQ(timelineBack.saveState(), timeline.saveState());
    EXPECT_EQ(timelineBack.customHeight.value(), 35u);
}

// A stored value that does not convert, or that the display cannot use,
// reads as the key's default with one message.
TEST(DisplaySettingsClasses, UnusableStoredValuesReadAsDefaults)
{
    struct Row {
        const char* what;
        std::function<bool()> readsDefault;
    };
    const auto restoredInto = []<typename Settings>(Settings& settings, const char* key, const QVariant& value) {
        settings.restoreState({ { key, value } });
        return &settings;
    };
    IoSummaryTimelineSettings io;
    MessageSummaryTimelineSettings messages;
    ProcessSummarySettings summary;
    ProcessTimelineDisplaySettings timeline;
    CallTreeSettings callTree;
    const std::vector<Row> rows {
        { "step size 0", [&] { return restoredInto(io, "stepSize", 0)->stepSize.value() == 8u; } },
        { "step size text", [&] { return restoredInto(io, "stepSize", "wide")->stepSize.value() == 8u; } },
        { "sort order 5", [&] { return restoredInto(io, "sortOrder", 5)->sortOrder.value() == Qt::DescendingOrder; } },
        { "sender text",
            [&] {
                return restoredInto(messages, "sender", "rank")->sender.value()
                    == MessageSummaryTimelineSettings::Selection(-1, QString());
            } },
        { "sorting 9",
            [&] {
                return restoredInto(summary, "sorting", 9)->sorting.value()
                    == ProcessSummarySettings::ByClustersDescending;
            } },
        { "clusters 0", [&] { return restoredInto(summary, "numberOfClusters", 0)->numberOfClusters.value() == 1; } },
        { "omitted functions text",
            [&] { return restoredInto(summary, "omittedFunctions", "1,2")->omittedFunctions.value().isEmpty(); } },
        { "row height 0", [&] { return restoredInto(timeline, "customHeight", 0)->customHeight.value() == 20u; } },
        { "event mode 7",
            [&] { return restoredInto(callTree, "eventMode", 7)->eventMode.value() == EventMode::ApplyGlobal; } },
    };
    for (const Row& row : rows) {
        MessageLog log({ QtInfoMsg });
        EXPECT_TRUE(row.readsDefault()) << row.what;
        EXPECT_EQ(log.lines().size(), 1) << row.what << ": " << log.lines().join('\n').toStdString();
    }
}

TEST(ProcessTimelineDisplaySettings, RetiredExclusiveKeyIsTakenOver)
{
    struct Row {
        const char* what;
        QVariantHash state;
        bool inclusive;
    };
    const std::vector<Row> rows {
        { "exclusive only", { { "exclusiveSumMode", true } }, false },
        { "exclusive false", { { "exclusiveSumMode", false } }, true },
        { "both keys", { { "exclusiveSumMode", true }, { "inclusiveSumMode", true } }, true },
    };
    for (const Row& row : rows) {
        ProcessTimelineDisplaySettings settings;
        QSignalSpy restored(&settings, &DisplaySettings::restored);
        QSignalSpy changes(&settings, &BaseSettings::change);
        MessageLog log({ QtDebugMsg });
        settings.restoreState(row.state);
        EXPECT_EQ(settings.inclusiveSumMode.value(), row.inclusive) << row.what;
        EXPECT_EQ(restored.count(), 1) << row.what;
        EXPECT_EQ(changes.count(), 0) << row.what;
        EXPECT_FALSE(settings.isModified()) << row.what;
        EXPECT_EQ(log.lines(),
            QStringList { "Trying to restore unknown (or deprecated) display preference key \"exclusiveSumMode\" in "
                          "display \"ProcessTimelineDisplay\"" })
            << row.what;
        EXPECT_FALSE(settings.saveState().contains("exclusiveSumMode")) << row.what;
    }
}

} // namespace
