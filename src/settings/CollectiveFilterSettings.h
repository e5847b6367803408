#pragma once

#include "settings/FilterSettings.h"

// The collective operation filters of the open traces: which collective
// operations the displays leave out of their requests.
// Stored in the trace's settings as "CollectiveFilter".
class CollectiveFilterSettings : public FilterSettings {
    Q_OBJECT

public:
    CollectiveFilterSettings();
    ~CollectiveFilterSettings() override;

    QString title() const override;
    QString storageName() const override;
    RuleKind ruleKind() const override;

signals:
    // A trace's evaluated selection changed.
    void filterChanged();
};
