#pragma once

#include "settings/CollectivesFilterSelection.h"
#include "settings/FilterSettings.h"
#include "settings/TraceSelections.h"

#include <QString>

// The collective operation filters of the open traces: which collective
// operations the displays leave out of their requests.
// Stored in the trace's settings as "CollectiveFilter". Rules leave out
// communicators, operation types and paradigms (each by name or by a
// name/id list); a paradigm stands for its communicators.
//
// The trace model that keeps the selections per trace comes later: until
// then restoreSelection returns the selection, keyed here by the trace id,
// and the caller hands it on.
class CollectiveFilterSettings : public FilterSettings {
    Q_OBJECT

public:
    CollectiveFilterSettings();
    ~CollectiveFilterSettings() override;

    QString title() const override;
    QString storageName() const override;
    RuleKind ruleKind() const override;

    // Matches communicator and operation type lists again against the
    // trace; "hasConflict" tells the rule editor that entries were dropped.
    QVariant sanitizeRule(const ContextData& context, const QVariant& rule) const override;
    // Turns the fixed filter of older settings into a filter of the
    // context's trace and makes it active.
    void convertOldToNewSettings(const ContextData& context) override;

    // Evaluates the active filter of the context's trace, after converting
    // older settings the first time, keeps the selection for the trace,
    // emits filterChanged and returns the selection.
    CollectivesFilterSelection restoreSelection(const ContextData& context);
    // The last selection evaluated for a trace; before any, one that
    // restricts nothing.
    CollectivesFilterSelection collectivesSelection(const QString& traceId) const;

    // The selection of one rule; a rule that cannot be evaluated has no
    // part.
    static CollectivesFilterSelection effectiveCollectivesSelection(const ContextData& context, const QVariant& rule);
    // The selection of a whole filter. Rules that cannot be evaluated are
    // left out, so that they neither restrict nor lift a restriction.
    CollectivesFilterSelection filterSelection(const ContextData& context, const QVariantHash& filter) const;

signals:
    // A trace's evaluated selection changed.
    void filterChanged();

private:
    TraceSelections<CollectivesFilterSelection> m_collectiveSelections;
};
