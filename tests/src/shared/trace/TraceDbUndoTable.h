#pragma once

// A trace opened through its handle on a server: every undoable change
// undoes and redoes to the same state, and a change to the current state
// pushes nothing. Shared by the tests against the internal and the
// stand-alone server.

#include "TraceTestSupport.h"

#include "../TraceSessionTestSupport.h"

#include <gtest/gtest.h>

#include <QUndoStack>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace tracetest {

using namespace connectiontest;
using namespace sessiontest;
namespace fs = std::filesystem;

// What a display's own undoable actions change, and the trace-wide ones it
// asks the trace for, as one widget's slots.
class DisplayState : public QWidget {
public:
    explicit DisplayState(TraceDbImpl* trace)
        : m_trace(trace)
    {
    }
    void applySort(UndoValues values) { sortColumn = values.value(0).toInt(); }
    void applyVerticalZoom(UndoValues values) { verticalZoom = values.value(0).toDouble(); }
    void applyProcess(UndoValues values) { m_trace->setCurrentProcessFilter(values.value(0).toInt()); }
    void applyLabelWidth(UndoValues values)
    {
        m_trace->notifyDisplays(TraceDbImpl::LabelWidthSet, values.value(0).toInt(), true);
    }

    int sortColumn = 0;
    double verticalZoom = 1.0;

private:
    TraceDbImpl* m_trace;
};

struct Snapshot {
    TimeRange zoom;
    int sortColumn = 0;
    double verticalZoom = 0;
    int processFilter = 0;
    int labelWidth = 0;
    double timeOffset = 0;
    TimeRange comparedRange;
    TimeRange comparedZoom;

    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Snapshot& s)
{
    return out << "zoom " << s.zoom.begin << ".." << s.zoom.end << " sort " << s.sortColumn << " vzoom "
               << s.verticalZoom << " filter " << s.processFilter << " label " << s.labelWidth << " offset "
               << s.timeOffset << " range " << s.comparedRange.begin << ".." << s.comparedRange.end;
}

// Opens the fixture archive through a TraceDb on the server the
// configuration names, runs the table of undoable changes on it, then
// closes the trace and shuts the server down.
inline void runUndoTable(const ServerConfiguration& configuration, const fs::path& archive)
{
    TraceWorld world;
    QUndoStack stack;
    auto trace = std::make_shared<TraceDb>(world.application, std::vector<DisplaySettingsProvider*> {}, &stack);
    TraceDbImpl* impl = trace->impl();
    int ready = 0;
    int contexts = 0;
    QObject::connect(trace.get(), &TraceDb::capabilityCheckSucceeded, [&ready] { ++ready; });
    QObject::connect(impl, &TraceSession::contextAvailable, [&contexts] { ++contexts; });
    ASSERT_EQ(impl->connectToServer(configuration), 0);
    ASSERT_TRUE(spinUntil([&] { return ready > 0; }));
    impl->openTrace(QString::fromStdString(archive.string()), false);
    ASSERT_TRUE(spinUntil([&] { return contexts > 0; }));
    ASSERT_EQ(trace->context().stopTime, 10'000.0);
    EXPECT_EQ(impl->zoom(), (TimeRange { 0, 10'000 }));

    DisplayState state(impl);
    auto chosen = std::make_unique<ProcessFilter>(*impl->processFilters().front());
    chosen->name = QStringLiteral("Chosen");
    impl->appendProcessFilter(std::move(chosen));
    {
        auto compared = std::make_shared<TraceDb>(*trace, &stack, true);
        TestView comparison({ compared }, true);

        const auto snapshot = [&] {
            return Snapshot { impl->zoom(), state.sortColumn, state.verticalZoom, impl->currentProcessFilterIndex(),
                impl->userLabelWidth(), compared->context().timeOffset,
                { compared->context().startTime, compared->context().stopTime }, compared->impl()->zoom() };
        };
        // A command of the display with one value under key 0.
        const auto push
            = [&](UndoCommand::Type type, void (DisplayState::*slot)(UndoValues), QVariant from, QVariant to) {
                  auto command = std::make_unique<UndoCommand>(type, &state, slot);
                  command->setValue(0, from, to);
                  pushUndoableCommand(trace.get(), std::move(command));
              };
        struct Change {
            const char* what;
            std::function<void()> change;
            std::function<void()> unchanged;
        };
        const std::vector<Change> changes = {
            { "zoom", [&] { applyHorizontalZoom(trace.get(), true, 2'000, 3'000); },
                [&] { applyHorizontalZoom(trace.get(), true, impl->zoom().begin, impl->zoom().end); } },
            { "sort", [&] { push(UndoCommand::Sort, &DisplayState::applySort, state.sortColumn, 3); },
                [&] { push(UndoCommand::Sort, &DisplayState::applySort, state.sortColumn, state.sortColumn); } },
            { "process filter",
                [&] {
                    push(UndoCommand::SetProcess, &DisplayState::applyProcess, impl->currentProcessFilterIndex(), 1);
                },
                [&] {
                    push(UndoCommand::SetProcess, &DisplayState::applyProcess, impl->currentProcessFilterIndex(),
                        impl->currentProcessFilterIndex());
                } },
            { "vertical zoom",
                [&] { push(UndoCommand::VerticalZoom, &DisplayState::applyVerticalZoom, state.verticalZoom, 2.5); },
                [&] {
                    push(UndoCommand::VerticalZoom, &DisplayState::applyVerticalZoom, state.verticalZoom,
                        state.verticalZoom);
                } },
            { "label width",
                [&] {
                    push(UndoCommand::LabelWidth, &DisplayState::applyLabelWidth, impl->userLabelWidth(),
                        impl->userLabelWidth() + 40);
                },
                [&] {
                    push(UndoCommand::LabelWidth, &DisplayState::applyLabelWidth, impl->userLabelWidth(),
                        impl->userLabelWidth());
                } },
            { "time offset", [&] { compared->setTimeOffset(-1'500); },
                [&] { compared->setTimeOffset(compared->context().timeOffset); } },
        };
        for (const Change& c : changes) {
            const Snapshot before = snapshot();
            const int count = stack.count();
            c.unchanged();
            EXPECT_EQ(stack.count(), count) << c.what;
            EXPECT_EQ(snapshot(), before) << c.what;

            c.change();
            ASSERT_EQ(stack.count(), count + 1) << c.what;
            const Snapshot after = snapshot();
            EXPECT_NE(after, before) << c.what;
            stack.undo();
            EXPECT_EQ(snapshot(), before) << c.what;
            stack.redo();
            EXPECT_EQ(snapshot(), after) << c.what;
        }
        // The whole history walks back to the start and forward again.
        const Snapshot last = snapshot();
        stack.setIndex(0);
        EXPECT_EQ(snapshot().zoom, (TimeRange { 0, 10'000 }));
        EXPECT_EQ(snapshot().timeOffset, 0.0);
        stack.setIndex(stack.count());
        EXPECT_EQ(snapshot(), last);
        stack.clear();
    }

    closeAndShutDown(*impl);
}

} // namespace tracetest
