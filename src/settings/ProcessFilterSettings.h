#pragma once

#include "settings/FilterSettings.h"
#include "settings/ProcessSelection.h"

#include "utils/CompressedSet.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantHash>

// The process filters of the open traces: which processes the displays show.
// Stored in the trace's settings as "ProcessFilter". Rules select processes
// by name ("Process Name", by pattern or by a name/id list) or by the
// communicators they belong to ("Communicator", a name/id list); a filter
// combines its rules' sets and is limited to the trace's processes.
//
// The trace model that publishes the selections comes later: until then
// restoreSelection returns them, and the caller hands them on.
class ProcessFilterSettings : public FilterSettings {
    Q_OBJECT

public:
    ProcessFilterSettings();
    ~ProcessFilterSettings() override;

    QString title() const override;
    QString storageName() const override;
    RuleKind ruleKind() const override;

    // The ids one rule selects, negation applied, not yet limited to the
    // trace's processes (a negated rule holds every other int as well).
    static CompressedSet<int> effectiveProcessSelectionFromRule(const ContextData& context, const QVariant& rule);
    // The processes of the trace that the filter lets through. Rules of
    // other kinds are skipped; a filter without rules selects none.
    ProcessSelection effectiveProcessSelection(const ContextData& context, const QVariantHash& filter) const;
    // Every filter of the context's trace evaluated, behind the entry of no
    // filter. Converts the filters of older settings first, once.
    ProcessSelections restoreSelection(const ContextData& context);

    // Communicator lists are matched again against the trace's
    // communicators; every other rule comes back as it is, since name lists
    // are checked by name and id when they are evaluated.
    QVariant sanitizeRule(const ContextData& context, const QVariant& rule) const override;
    // Older settings stored each filter as a set of process ids under its
    // name: each becomes a filter with one name list of the trace's
    // processes. Names are visited in natural order ("rank 2" before
    // "rank 10"), which the stored current filter counts in.
    void convertOldToNewSettings(const ContextData& context) override;

    // The processes a group item of the trace stands for: the members of
    // the group and of its sub-groups at any depth, ascending. Sub-group
    // links come from the trace and may loop: each group is visited once,
    // and a loop is reported once per walk.
    static QList<int> processesOfGroup(const ContextData& context, int group);
};
