#pragma once

#include "settings/FileIOSelection.h"
#include "settings/FilterSettings.h"
#include "settings/TraceSelections.h"

#include <QString>

#include <optional>

// The file I/O filters of the open traces: which I/O events the displays leave
// out of their requests.
// Stored in the trace's settings as "IOFilter".
class IOFilterSettings : public FilterSettings {
    Q_OBJECT

public:
    IOFilterSettings();
    ~IOFilterSettings() override;

    QString title() const override;
    QString storageName() const override;
    RuleKind ruleKind() const override;

    // Matches the names in an I/O rule's data again against the trace;
    // "hasConflict" tells the rule editor that something did not fit.
    QVariant sanitizeRule(const ContextData& context, const QVariant& rule) const override;
    // Turns the fixed I/O filter of older settings into a filter of the
    // context's trace and makes it active.
    void convertOldToNewSettings(const ContextData& context) override;

    // Evaluates the active filter of the context's trace, after converting
    // older settings the first time, keeps the selection for the trace,
    // emits filterChanged and returns the selection.
    FileIOSelection restoreSelection(const ContextData& context);
    // The last selection evaluated for a trace; before any, one that
    // restricts nothing.
    FileIOSelection fileIOSelection(const QString& traceId) const;

    // The selection of one rule; a rule that cannot be evaluated restricts
    // nothing.
    static FileIOSelection effectiveFileIOSelection(const ContextData& context, const QVariant& rule);
    // The selection of a whole filter. Rules that cannot be evaluated are
    // left out, so that they neither restrict nor lift a restriction.
    FileIOSelection filterSelection(const ContextData& context, const QVariantHash& filter) const;

signals:
    // A trace's evaluated selection changed.
    void filterChanged();

private:
    static std::optional<FileIOSelection> ruleSelection(const ContextData& context, const QVariantHash& rule);

    TraceSelections<FileIOSelection> m_fileIOSelections;
};
