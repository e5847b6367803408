#include "display/shared/DisplayCatalogue.h"

#include "display/shared/CataloguedDisplay.h"

#include <stdexcept>

namespace {

using Size = std::pair<float, float>;
constexpr Size halfSize { 0.5F, 0.5F };
constexpr int unlisted = DisplayPluginInterface::unlistedDisplayNumber;
constexpr int chart = DisplayPluginInterface::ChartLayout;
constexpr int timeline = DisplayPluginInterface::TimelineLayout;
constexpr int zoom = DisplayPluginInterface::ZoomLayout;

} // namespace

const std::vector<DisplayKind>& DisplayCatalogue::kinds()
{
    // clang-format off
    static const std::vector<DisplayKind> table {
        { "MasterTimelineDisplay", QT_TRANSLATE_NOOP("MasterTimelineDisplay", "Master Timeline"), 100, timeline, 1, halfSize, false, true,
          "view-time-schedule", ":/icons/displays/MasterTimeline_Icon.svg", ":/icons/displays/MasterTimeline_Icon_Dark.svg" },
        { "ProcessTimelineDisplay", QT_TRANSLATE_NOOP("ProcessTimelineDisplay", "Process Timeline"), 101, timeline, 1, halfSize, false, true,
          "view-time-schedule-child", ":/icons/displays/ProcessTimeline_Icon.svg", ":/icons/displays/ProcessTimeline_Icon_Dark.svg" },
        { "SharedResourceTimelineDisplay", QT_TRANSLATE_NOOP("SharedResourceTimelineDisplay", "Shared Resource Timeline"), 102, timeline, 3, halfSize, false, true,
          "drive-harddisk", ":/icons/displays/IoTimeline_Icon.svg", ":/icons/displays/IoTimeline_Icon_Dark.svg" },
        { "RadarDisplay", QT_TRANSLATE_NOOP("RadarDisplay", "Performance Radar"), 103, timeline, 1, halfSize, false, true,
          "office-chart-polar", ":/icons/displays/PerformanceRadar_Icon.svg", ":/icons/displays/PerformanceRadar_Icon_Dark.svg" },
        { "CounterTimelineDisplay", QT_TRANSLATE_NOOP("CounterTimelineDisplay", "Counter Data Timeline"), 104, timeline, 1, halfSize, false, true,
          "office-chart-line", ":/icons/displays/CounterTimeline_Icon.svg", ":/icons/displays/CounterTimeline_Icon_Dark.svg" },
        { "SummaryTimelineDisplay", QT_TRANSLATE_NOOP("SummaryTimelineDisplay", "Summary Timeline"), 200, timeline, 3, halfSize, false, true,
          "office-chart-area-stacked", ":/icons/displays/FunctionSummaryTimeline_Icon.svg", ":/icons/displays/FunctionSummaryTimeline_Icon_Dark.svg" },
        { "MessageSummaryTimelineDisplay", QT_TRANSLATE_NOOP("MessageSummaryTimelineDisplay", "Message Summary Timeline"), 201, timeline, 3, halfSize, false, true,
          "mail-send-receive", ":/icons/displays/MessageSummaryTimeline_Icon.svg", ":/icons/displays/MessageSummaryTimeline_Icon_Dark.svg" },
        { "IoSummaryTimelineDisplay", QT_TRANSLATE_NOOP("IoSummaryTimelineDisplay", "I/O Summary Timeline"), 203, timeline, 3, halfSize, false, true,
          "office-chart-area", ":/icons/displays/IoSummaryTimeline_Icon.svg", ":/icons/displays/IoSummaryTimeline_Icon_Dark.svg" },
        { "FunctionSummaryDisplay", QT_TRANSLATE_NOOP("FunctionSummaryDisplay", "Function Summary"), 300, chart, 3, halfSize, false, true,
          "office-chart-bar", ":/icons/displays/FunctionSummary_Icon.svg", "" },
        { "ProcessSummaryDisplay", QT_TRANSLATE_NOOP("ProcessSummaryDisplay", "Process Summary"), 301, chart, 3, halfSize, false, true,
          "office-chart-bar-stacked", ":/icons/displays/ProcessSummary_Icon.svg", "" },
        { "MessageSummaryDisplay", QT_TRANSLATE_NOOP("MessageSummaryDisplay", "Message Summary"), 302, chart, 3, halfSize, false, true,
          "mail-message", ":/icons/displays/MessageSummary_Icon.svg", "" },
        { "CollectiveOperationSummaryDisplay", QT_TRANSLATE_NOOP("CollectiveOperationSummaryDisplay", "Collective Operation Summary"), 303, chart, 3, halfSize, false, true,
          "network-workgroup", ":/icons/displays/CollectiveOperationSummary_Icon.svg", ":/icons/displays/CollectiveOperationSummary_Icon_Dark.svg" },
        { "IoSummaryDisplay", QT_TRANSLATE_NOOP("IoSummaryDisplay", "I/O Summary"), 304, chart, 3, halfSize, false, true,
          "document-save", ":/icons/displays/IoSummary_Icon.svg", "" },
        { "CommunicationMatrixDisplay", QT_TRANSLATE_NOOP("CommunicationMatrixDisplay", "Communication Matrix"), 500, chart, 3, halfSize, false, true,
          "view-grid", ":/icons/displays/CommunicationMatrix_Icon.svg", "" },
        { "CallTreeDisplay", QT_TRANSLATE_NOOP("CallTreeDisplay", "Call Tree"), 501, chart, 1, halfSize, false, true,
          "view-list-tree", ":/icons/displays/CallTree_Icon.svg", ":/icons/displays/CallTree_Icon_Dark.svg" },
        { "SystemTreeDisplay", QT_TRANSLATE_NOOP("SystemTreeDisplay", "System Tree"), 502, chart, 1, halfSize, false, true,
          "network-server", ":/icons/displays/SystemTree_Icon.svg", ":/icons/displays/SystemTree_Icon_Dark.svg" },
        { "LegendDisplay", QT_TRANSLATE_NOOP("LegendDisplay", "Function Legend"), 900, chart, 1, { 0.3F, 0.3F }, true, true,
          "format-fill-color", ":/icons/displays/Legend_Icon.svg", ":/icons/displays/Legend_Icon_Dark.svg" },
        { "MarkerListDisplay", QT_TRANSLATE_NOOP("MarkerListDisplay", "Marker View"), 901, chart, 1, halfSize, true, true,
          "bookmarks", ":/icons/displays/MarkerList_Icon.svg", ":/icons/displays/MarkerList_Icon_Dark.svg" },
        { "ContextInformationDisplay", QT_TRANSLATE_NOOP("ContextInformationDisplay", "Context View"), 902, chart, 1, { 0.3F, 0.5F }, true, true,
          "dialog-information", ":/icons/displays/ContextInformation_Icon.svg", ":/icons/displays/ContextInformation_Icon_Dark.svg" },
        { "TimeScaleDisplay", QT_TRANSLATE_NOOP("TimeScaleDisplay", "Time Axis"), unlisted, timeline, 0, { 0.5F, 0.0F }, false, false,
          "chronometer", ":/icons/displays/TimeScale_Icon.png", "" },
        { "OrvaneDisplay", QT_TRANSLATE_NOOP("OrvaneDisplay", "Orvane"), unlisted, chart, 1, halfSize, true, true,
          "", ":/icons/application/128x128.png", "" },
        { "ZoomDisplay", QT_TRANSLATE_NOOP("ZoomDisplay", "Zoom Toolbar"), 0, zoom, 1, halfSize, false, true,
          "zoom-fit-best", ":/icons/displays/Zoom_Icon.png", "" },
    };
    // clang-format on
    return table;
}

const DisplayKind* DisplayCatalogue::kind(const QString& className)
{
    for (const DisplayKind& entry : kinds()) {
        if (className == QLatin1String(entry.className))
            return &entry;
    }
    return nullptr;
}

void DisplayCatalogue::setFactory(const QString& className, DisplayFactory factory)
{
    if (!kind(className))
        throw std::invalid_argument("No display kind " + className.toStdString());
    m_factories[className] = std::make_shared<const DisplayFactory>(std::move(factory));
}

bool DisplayCatalogue::canCreate(const QString& className) const
{
    const auto it = m_factories.find(className);
    return it != m_factories.end() && it->second->widget;
}

std::vector<std::unique_ptr<DisplayPluginInterface>> DisplayCatalogue::createPrototypes() const
{
    std::vector<std::unique_ptr<DisplayPluginInterface>> prototypes;
    for (const DisplayKind& entry : kinds()) {
        const auto it = m_factories.find(QString::fromLatin1(entry.className));
        prototypes.push_back(
            std::make_unique<CataloguedDisplay>(entry, it != m_factories.end() ? it->second : nullptr, false));
    }
    return prototypes;
}
