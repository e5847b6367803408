#include "display/shared/TraceAccessors.h"

#include "display/shared/DarkTheme.h"

#include "query/context/ContextData.h"
#include "shared/formatting/ValueFormatting.h"
#include "shared/trace/TraceDb.h"
#include "utils/Colors.h"

#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

QBrush displayBackgroundBrush(const TraceDb& trace)
{
    const QBrush& stored = trace.impl()->backgroundBrush();
    if (!isDarkTheme())
        return stored;
    const QColor color = utils::brushColor(stored);
    if (!color.isValid() || utils::contrastColor(color) != QColor(Qt::black))
        return stored;
    const QColor hsl = color.toHsl();
    return QBrush(
        QColor::fromHslF(std::max(hsl.hslHueF(), 0.0F), hsl.hslSaturationF(), 1.0F - hsl.lightnessF(), hsl.alphaF()));
}

TimeRange requestTimeRange(const TraceDb& trace)
{
    const TimeRange& zoom = trace.impl()->zoom();
    const double offset = trace.context().timeOffset;
    return { zoom.begin - offset, zoom.end - offset };
}

double timeDisplayFactor(const TraceDb* trace)
{
    if (!trace)
        return 1.0;
    if (trace->impl()->effectiveSettings().general().timeMode() == TimeMode::Ticks)
        return 1.0;
    return trace->context().clockPeriod;
}

namespace {

DateOrigin dateOriginOf(const TraceDb& trace)
{
    const ContextData& context = trace.context();
    DateOrigin origin;
    if (context.startUnixTime && std::isfinite(*context.startUnixTime)) {
        origin.epochSeconds = *context.startUnixTime - context.startTime * context.clockPeriod;
        origin.showDate = true;
    }
    return origin;
}

int timeModeOf(const TraceDb& trace)
{
    return static_cast<int>(trace.impl()->effectiveSettings().general().timeMode());
}

} // namespace

QString traceDisplayedValueText(const TraceDb& trace, double value)
{
    return formatValue(timeModeOf(trace), dateOriginOf(trace), true, value);
}

QString traceTimeText(const TraceDb& trace, double ticks)
{
    return traceDisplayedValueText(trace, ticks * timeDisplayFactor(&trace));
}

QString traceTimeRangeText(const TraceDb& trace, double a, double b)
{
    const double factor = timeDisplayFactor(&trace);
    return formatValueRange(timeModeOf(trace), trace.impl()->effectiveSettings().general().durationFormat(),
        dateOriginOf(trace), a * factor, b * factor);
}

QPixmap renderSvgToPixmap(const QString& path, double scale)
{
    QSvgRenderer renderer(path);
    if (!renderer.isValid() || !(scale > 0.0) || !std::isfinite(scale))
        return {};
    const QRectF box = renderer.viewBoxF();
    QPixmap pixmap(
        static_cast<int>(std::lround(box.width() * scale)), static_cast<int>(std::lround(box.height() * scale)));
    if (pixmap.isNull())
        return {};
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        renderer.render(&painter, QRectF(pixmap.rect()));
    }
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

std::optional<qint64> traceStartEpoch(const ContextData& context)
{
    if (!context.startUnixTime || !std::isfinite(*context.startUnixTime))
        return std::nullopt;
    const double seconds = std::round(*context.startUnixTime);
    constexpr double limit = 1e15;
    if (std::abs(seconds) > limit)
        return std::nullopt;
    return static_cast<qint64>(seconds);
}
