#pragma once

#include "settings/DisplaySettings.h"

// The settings of a display that has none of its own: no keys, and a
// restore that does nothing.
class DummyDisplaySettings : public DisplaySettings {
    Q_OBJECT

public:
    QString title() const override;
    QString displayId() const override;
    int category() const override;
    QVariantHash defaultDisplayState() const override;
    void restoreState(const QVariantHash& state) override;
};
