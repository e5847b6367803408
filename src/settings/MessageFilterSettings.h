#pragma once

#include "settings/FilterSettings.h"
#include "settings/MessageSelection.h"
#include "settings/TraceSelections.h"

#include <QString>

// The message filters of the open traces: which messages the displays leave
// out of their requests.
// Stored in the trace's settings as "MessageFilter". Rules leave out message
// types (a name/id list), tags (a number list), communicators (by name or a
// name/id list, directly or through their paradigm) and sizes.
//
// The trace model that keeps the selections per trace comes later: until
// then restoreSelection returns the selection, keyed here by the trace id,
// and the caller hands it on.
class MessageFilterSettings : public FilterSettings {
    Q_OBJECT

public:
    MessageFilterSettings();
    ~MessageFilterSettings() override;

    QString title() const override;
    QString storageName() const override;
    RuleKind ruleKind() const override;

    // Matches type and communicator lists again against the trace; a tag or
    // size rule with a list test becomes one the evaluation reads.
    // "hasConflict" tells the rule editor that something did not fit.
    QVariant sanitizeRule(const ContextData& context, const QVariant& rule) const override;
    // Turns the fixed filter of older settings into a filter of the
    // context's trace and makes it active.
    void convertOldToNewSettings(const ContextData& context) override;

    // Evaluates the active filter of the context's trace, after converting
    // older settings the first time, keeps the selection for the trace,
    // emits filterChanged and returns the selection.
    MessageSelection restoreSelection(const ContextData& context);
    // The last selection evaluated for a trace; before any, one that
    // restricts nothing.
    MessageSelection messageSelection(const QString& traceId) const;

    // The selection of one rule; a rule that cannot be evaluated has no
    // part.
    static MessageSelection effectiveMessageSelection(const ContextData& context, const QVariant& rule);
    // The selection of a whole filter. Rules that cannot be evaluated are
    // left out, so that they neither restrict nor lift a restriction.
    MessageSelection filterSelection(const ContextData& context, const QVariantHash& filter) const;

signals:
    // A trace's evaluated selection changed.
    void filterChanged();

private:
    TraceSelections<MessageSelection> m_messageSelections;
};
