#include "display/ZoomDisplay/ZoomDisplaySettings.h"

QString ZoomDisplaySettings::title() const
{
    return tr("Zoom Display");
}

QString ZoomDisplaySettings::displayId() const
{
    return QStringLiteral("ZoomDisplay");
}

QVariantHash ZoomDisplaySettings::defaultDisplayState() const
{
    return freshState<ZoomDisplaySettings>();
}
