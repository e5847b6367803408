#pragma once

#include "settings/FilterSettings.h"

// The function filters of the open traces: which functions the displays show.
// Stored in the trace's settings as "FunctionFilters".
class FunctionFilterSettings : public FilterSettings {
    Q_OBJECT

public:
    FunctionFilterSettings();
    ~FunctionFilterSettings() override;

    QString title() const override;
    QString storageName() const override;
    RuleKind ruleKind() const override;
};
