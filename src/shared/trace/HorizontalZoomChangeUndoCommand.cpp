#include "shared/trace/HorizontalZoomChangeUndoCommand.h"

HorizontalZoomChangeUndoCommand::HorizontalZoomChangeUndoCommand(
    const TimeRange& from, const TimeRange& to, QWidget* source)
    : m_from(from)
    , m_to(to)
{
    setDescription(source, tr("Horizontal Timeline Zoom"));
    setValue(Begin, from.begin, to.begin);
    setValue(End, from.end, to.end);
}

TimeRange HorizontalZoomChangeUndoCommand::rangeOf(const UndoValues& values)
{
    return { values.value(Begin).toDouble(), values.value(End).toDouble() };
}

bool HorizontalZoomChangeUndoCommand::changesAnything() const
{
    return !(m_from == m_to);
}
