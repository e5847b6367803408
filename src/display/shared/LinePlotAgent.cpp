#include "display/shared/LinePlotAgent.h"

#include <QDebug>
#include <QPainter>

#include <algorithm>
#include <cmath>

int LinePlotAgent::xPixel(int position, const PolylineParameters& params) const
{
    const double x = position * params.xScale + params.xOffset;
    if (std::isnan(x))
        return 0;
    return static_cast<int>(std::clamp(x, -2147483647.0, 2147483646.0));
}

QPolygon LinePlotAgent::getPolylineFromValues(
    const QVector<int>& positions, const QVector<double>& values, const PolylineParameters& params, LineType type) const
{
    if (positions.isEmpty() || values.isEmpty())
        return {};
    if (positions.size() != values.size()) {
        qDebug() << "Need same amount of values (" << values.size() << ") and positions (" << positions.size() << ")!";
        return {};
    }
    const QList<double> clean = convertNaNValues(values);
    int baseRow = valuePixel(0.0);
    if (positions.size() > 1)
        baseRow = std::min(baseRow, valuePixel(baseValue()));

    QPolygon polygon;
    if (type == StepAtStart && positions.front() > 0) {
        polygon << QPoint(0, baseRow) << QPoint(0, valuePixel(clean.front()));
    } else {
        polygon << QPoint(xPixel(positions.front(), params), baseRow);
    }
    if (clean.size() == 1) {
        polygon << QPoint(xPixel(positions.front(), params), valuePixel(clean.front()));
    } else {
        for (qsizetype i = 0; i + 1 < clean.size(); ++i) {
            const QPoint from(xPixel(positions[i], params), valuePixel(clean[i]));
            const QPoint to(xPixel(positions[i + 1], params), valuePixel(clean[i + 1]));
            const bool adjacent = params.antialiased && std::abs(positions[i + 1] - positions[i]) <= 1;
            polygon << from;
            if (type == StepAtStart && !adjacent)
                polygon << QPoint(from.x(), to.y());
            else if (type == StepAtEnd && !adjacent)
                polygon << QPoint(to.x(), from.y());
            polygon << to;
        }
    }
    QPolygon unique;
    unique.reserve(polygon.size());
    for (const QPoint& point : polygon) {
        if (unique.isEmpty() || unique.back() != point)
            unique << point;
    }
    return unique;
}

void LinePlotAgent::drawLine(
    const QVector<double>& values, const QVector<int>& positions, const PolylineParameters& params, LineType type)
{
    QPainter* target = painter();
    if (!target)
        return;
    const QPolygon line = getPolylineFromValues(positions, values, params, type);
    if (line.isEmpty())
        return;
    target->save();
    target->setClipRect(plotRect());
    target->translate(origin());
    target->setRenderHint(QPainter::Antialiasing, params.antialiased);
    target->drawPolyline(line);
    target->restore();
    recordColumns(line);
}

void LinePlotAgent::drawArea(
    const QVector<double>& values, const QVector<int>& positions, const PolylineParameters& params, LineType type)
{
    QPainter* target = painter();
    if (!target)
        return;
    QPolygon area = getPolylineFromValues(positions, values, params, type);
    if (area.isEmpty())
        return;
    recordColumns(area);
    const int bottom = valuePixel(std::max(minimum(), 0.0));
    const QPoint first = area.front();
    area << QPoint(area.back().x(), bottom) << QPoint(first.x(), bottom) << first;
    target->save();
    target->setClipRect(plotRect());
    target->translate(origin());
    target->setRenderHint(QPainter::Antialiasing, true);
    target->drawPolygon(area, Qt::OddEvenFill);
    target->restore();
}
