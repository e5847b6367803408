#pragma once

#include <QString>

#include <map>

// The last selection a filter kind evaluated for each trace, by trace id.
// Until the trace model keeps them, the kinds keep them here.
template <typename Selection> class TraceSelections {
public:
    // Replaces the trace's selection; returns a copy of it.
    Selection store(const QString& traceId, Selection selection)
    {
        m_selections[traceId] = selection;
        return selection;
    }

    // Before any evaluation, a selection that restricts nothing.
    Selection at(const QString& traceId) const
    {
        const auto found = m_selections.find(traceId);
        return found == m_selections.end() ? Selection() : found->second;
    }

private:
    std::map<QString, Selection> m_selections;
};
