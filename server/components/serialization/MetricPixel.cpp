#include "serialization/MetricPixel.h"

ORVANE_DEFINE_MAP_HOOKS(Ctp::MetricTimeline::Pixel)
