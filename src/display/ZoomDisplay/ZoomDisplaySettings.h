#pragma once

#include "settings/DisplaySettings.h"

// The zoom display has no keys; it is stored, empty, under its own name.
class ZoomDisplaySettings : public DisplaySettings {
    Q_OBJECT

public:
    QString title() const override;
    QString displayId() const override;
    QVariantHash defaultDisplayState() const override;
};
