#pragma once

#include "query/context/ContextData.h"
#include "shared/trace/UndoCommand.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <vector>

class TraceDb;

// One change of the custom markers of a set of traces, undone and redone by
// putting back the marker tables of each trace's context as they were
// before and after it; every trace's displays then hear of the change
// (kind 7). The change is already made when the command is pushed.
class CustomMarkerUndoCommand : public UndoCommand {
    Q_OBJECT

public:
    struct Tables {
        QHash<std::int32_t, QString> groups;
        QHash<std::int32_t, ContextData::MarkerDefinition> definitions;
        QList<ContextData::Marker> markers;
    };

    // The tables of each trace, in the order given.
    static std::vector<Tables> tablesOf(const QList<TraceDb*>& traces);

    CustomMarkerUndoCommand(const QString& text, const QList<TraceDb*>& traces, std::vector<Tables> before);

    bool changesAnything() const override;
    void undo() override;
    void redo() override;

private:
    void apply(const std::vector<Tables>& tables);

    QList<QPointer<TraceDb>> m_traces;
    std::vector<Tables> m_before;
    std::vector<Tables> m_after;
    bool m_done = true;
};
