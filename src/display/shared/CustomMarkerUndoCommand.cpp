#include "display/shared/CustomMarkerUndoCommand.h"

#include "shared/trace/TraceDb.h"

#include <utility>

namespace {

bool sameTables(const CustomMarkerUndoCommand::Tables& a, const CustomMarkerUndoCommand::Tables& b)
{
    const auto sameDefinition = [](const ContextData::MarkerDefinition& x, const ContextData::MarkerDefinition& y) {
        return x.name == y.name && x.group == y.group && x.severity == y.severity;
    };
    const auto sameMarker = [](const ContextData::Marker& x, const ContextData::Marker& y) {
        return x.time == y.time && x.location == y.location && x.token == y.token && x.description == y.description
            && x.duration == y.duration && x.custom == y.custom && x.customNumber == y.customNumber;
    };
    if (a.groups != b.groups || a.definitions.size() != b.definitions.size() || a.markers.size() != b.markers.size())
        return false;
    for (auto it = a.definitions.cbegin(); it != a.definitions.cend(); ++it) {
        const auto found = b.definitions.constFind(it.key());
        if (found == b.definitions.cend() || !sameDefinition(it.value(), found.value()))
            return false;
    }
    for (qsizetype i = 0; i < a.markers.size(); ++i) {
        if (!sameMarker(a.markers.at(i), b.markers.at(i)))
            return false;
    }
    return true;
}

} // namespace

std::vector<CustomMarkerUndoCommand::Tables> CustomMarkerUndoCommand::tablesOf(const QList<TraceDb*>& traces)
{
    std::vector<Tables> tables;
    for (const TraceDb* trace : traces) {
        const ContextData& context = trace->context();
        tables.push_back({ context.markerGroups, context.markerDefinitions, context.markers });
    }
    return tables;
}

CustomMarkerUndoCommand::CustomMarkerUndoCommand(
    const QString& text, const QList<TraceDb*>& traces, std::vector<Tables> before)
    : m_before(std::move(before))
    , m_after(tablesOf(traces))
{
    for (TraceDb* trace : traces)
        m_traces.append(trace);
    setText(text);
}

bool CustomMarkerUndoCommand::changesAnything() const
{
    for (std::size_t i = 0; i < m_before.size() && i < m_after.size(); ++i) {
        if (!sameTables(m_before[i], m_after[i]))
            return true;
    }
    return false;
}

void CustomMarkerUndoCommand::undo()
{
    apply(m_before);
    m_done = false;
}

void CustomMarkerUndoCommand::redo()
{
    // The first redo comes with the push, after the change was made.
    if (!m_done)
        apply(m_after);
    m_done = true;
}

void CustomMarkerUndoCommand::apply(const std::vector<Tables>& tables)
{
    for (qsizetype i = 0; i < m_traces.size() && std::size_t(i) < tables.size(); ++i) {
        TraceDb* trace = m_traces.at(i);
        if (!trace)
            continue;
        ContextData& context = trace->impl()->mutableContext();
        context.markerGroups = tables[std::size_t(i)].groups;
        context.markerDefinitions = tables[std::size_t(i)].definitions;
        context.markers = tables[std::size_t(i)].markers;
        trace->impl()->notifyDisplays(TraceDbImpl::CustomMarkersChanged, QVariant(), true);
    }
}
