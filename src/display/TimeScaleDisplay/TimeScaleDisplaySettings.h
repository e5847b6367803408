#pragma once

#include "settings/DisplaySettings.h"

// The time axis: whether it is forced into offset mode.
class TimeScaleDisplaySettings : public DisplaySettings {
    Q_OBJECT

public:
    TimeScaleDisplaySettings();

    QString title() const override;
    QString displayId() const override;
    QVariantHash defaultDisplayState() const override;

    Key<bool> useOffsetMode;
};
