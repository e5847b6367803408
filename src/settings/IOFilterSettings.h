#pragma once

#include "settings/FilterSettings.h"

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

signals:
    // A trace's evaluated selection changed.
    void filterChanged();
};
