#include "shared/scales/LinearTimeScale.h"

#include "shared/formatting/LinearTimeScaleLabelFormatter.h"

LinearTimeScale::LinearTimeScale(const QFontMetrics& fontMetrics, Qt::Orientation orientation)
    : BaseLinearScale(fontMetrics, orientation, std::make_unique<LinearTimeScaleLabelFormatter>(), 0.0)
{
}
