#pragma once

#include "shared/trace/UndoCommand.h"

#include "settings/TimeRange.h"

// One horizontal zoom step of a trace's timelines ("Horizontal Timeline
// Zoom"): the old range under the undo keys, the new one under the redo
// keys. rangeOf() reads a range back from the values it emits.
class HorizontalZoomChangeUndoCommand : public UndoCommand {
    Q_OBJECT

public:
    enum Key : int {
        Begin = 0,
        End = 1,
    };

    HorizontalZoomChangeUndoCommand(const TimeRange& from, const TimeRange& to, QWidget* source = nullptr);

    static TimeRange rangeOf(const UndoValues& values);

    const TimeRange& from() const { return m_from; }
    const TimeRange& to() const { return m_to; }

    // Exactly equal ranges change nothing.
    bool changesAnything() const override;

private:
    TimeRange m_from;
    TimeRange m_to;
};
