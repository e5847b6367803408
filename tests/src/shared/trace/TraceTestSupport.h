#pragma once

// What the trace model tests share: sandboxed application settings, traces
// built from a canned context (delivered as the session's context reply),
// and a view that shows traces with test displays.

#include "TraceTestDisplay.h"

#include "query/context/ContextData.h"
#include "settings/ApplicationSettings.h"
#include "shared/trace/BaseViewInterface.h"
#include "shared/trace/TraceDb.h"
#include "shared/trace/TraceUndo.h"

#include "support/SettingsSandbox.h"

#include <QMap>
#include <QStandardPaths>
#include <QUndoStack>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tracetest {

// The settings sandbox and the application settings every trace needs.
class TraceWorld {
public:
    TraceWorld() { QStandardPaths::setTestModeEnabled(true); }
    ~TraceWorld() { QStandardPaths::setTestModeEnabled(false); }

    // A trace without connection, its context as the server would send it.
    std::shared_ptr<TraceDb> open(ContextData context, QUndoStack* stack = nullptr)
    {
        auto trace = std::make_shared<TraceDb>(application, std::vector<DisplaySettingsProvider*> {}, stack);
        deliver(*trace, std::move(context));
        return trace;
    }

    static void deliver(TraceDb& trace, ContextData context)
    {
        ContextDataQuery::Receiver* receiver = trace.impl();
        receiver->receive(std::move(context));
    }

    testsupport::SettingsSandbox sandbox;
    ApplicationSettings application;
};

// A trace of the given clock and range, its locations named "rank 0" on.
inline ContextData cannedContext(double clockPeriod, double start, double stop, int locations = 4)
{
    ContextData context;
    context.success = true;
    context.clockPeriod = clockPeriod;
    context.loadedStartTime = context.startTime = start;
    context.loadedStopTime = context.stopTime = stop;
    for (int id = 0; id < locations; ++id) {
        ContextData::Process process;
        process.name = QStringLiteral("rank %1").arg(id);
        context.processes.insert(id, process);
        context.processIds.push_back(id);
        context.processIdsByName.push_back(id);
    }
    return context;
}

// An invocation profile a trace sent to the other compared traces
// (TraceDb::alignTraces).
struct ProfileBroadcast {
    QString location;
    double time = 0.0;
    QMap<QString, double> profile;
};

// A view showing traces: it registers with each and leaves them when
// destroyed. Its displays are its own; a comparison view also lists its
// traces.
class TestView : public BaseViewInterface {
public:
    explicit TestView(std::vector<std::shared_ptr<TraceDb>> traces, bool comparison = false)
        : m_traces(std::move(traces))
        , m_comparison(comparison)
    {
        for (const auto& trace : m_traces)
            trace->registerView(this);
    }
    ~TestView() override
    {
        for (const auto& trace : m_traces)
            trace->unregisterView(this);
    }

    TestDisplay* addDisplay(QString name = {}, int layoutKind = 0, int labelWidthHint = 0)
    {
        m_displays.push_back(std::make_unique<TestDisplay>(std::move(name), layoutKind, labelWidthHint));
        return m_displays.back().get();
    }
    void closeDisplay(TestDisplay* display)
    {
        std::erase_if(m_displays, [display](const auto& owned) { return owned.get() == display; });
    }

    int handleTraceChange(TraceDb* source, int code, const QVariant& value) override
    {
        offered.push_back(code);
        return takeOver ? takeOver(source, code, value) : 0;
    }
    QList<TraceDisplayInterface*> displays() const override
    {
        QList<TraceDisplayInterface*> list;
        for (const auto& display : m_displays)
            list.push_back(display.get());
        return list;
    }
    const std::vector<std::shared_ptr<TraceDb>>* comparedTraces() const override
    {
        return m_comparison ? &m_traces : nullptr;
    }

    std::function<int(TraceDb*, int, const QVariant&)> takeOver;
    std::vector<int> offered;

private:
    std::vector<std::shared_ptr<TraceDb>> m_traces;
    bool m_comparison;
    std::vector<std::unique_ptr<TestDisplay>> m_displays;
};

} // namespace tracetest
