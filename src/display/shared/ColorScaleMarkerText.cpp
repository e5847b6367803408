#include "display/shared/ColorScaleMarkerText.h"

#include "shared/formatting/ValueFormatting.h"

#include <limits>

QString colorScaleMarkerText(double value)
{
    return formatWithUnitPrefixInRange(QString(), false, 2, true, false, std::numeric_limits<int>::min(),
        std::numeric_limits<int>::max(), true, value);
}
