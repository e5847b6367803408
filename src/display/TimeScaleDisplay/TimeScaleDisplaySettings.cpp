#include "display/TimeScaleDisplay/TimeScaleDisplaySettings.h"

TimeScaleDisplaySettings::TimeScaleDisplaySettings()
    : useOffsetMode(registerKey<bool>("useOffsetMode", false))
{
}

QString TimeScaleDisplaySettings::title() const
{
    return tr("Time Axis");
}

QString TimeScaleDisplaySettings::displayId() const
{
    return QStringLiteral("TimeScaleDisplay");
}

QVariantHash TimeScaleDisplaySettings::defaultDisplayState() const
{
    return freshState<TimeScaleDisplaySettings>();
}
