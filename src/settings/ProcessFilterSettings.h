#pragma once

#include "settings/FilterSettings.h"

// The process filters of the open traces: which processes the displays show.
// Stored in the trace's settings as "ProcessFilter".
class ProcessFilterSettings : public FilterSettings {
    Q_OBJECT

public:
    ProcessFilterSettings();
    ~ProcessFilterSettings() override;

    QString title() const override;
    QString storageName() const override;
    RuleKind ruleKind() const override;
};
