#pragma once

#include "shared/scales/BaseLinearScale.h"

// An axis of seconds with decimal prefixes (s, ms, µs, ns, ps).
class LinearTimeScale : public BaseLinearScale {
public:
    LinearTimeScale(const QFontMetrics& fontMetrics, Qt::Orientation orientation);
};
