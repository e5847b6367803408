#pragma once

#include "settings/FilterSettings.h"

// The message filters of the open traces: which messages the displays leave
// out of their requests.
// Stored in the trace's settings as "MessageFilter".
class MessageFilterSettings : public FilterSettings {
    Q_OBJECT

public:
    MessageFilterSettings();
    ~MessageFilterSettings() override;

    QString title() const override;
    QString storageName() const override;
    RuleKind ruleKind() const override;

signals:
    // A trace's evaluated selection changed.
    void filterChanged();
};
