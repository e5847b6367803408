#include "display/shared/StackedAreaPlotAgent.h"

#include "utils/Colors.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

int clampedPixel(double x)
{
    if (std::isnan(x))
        return 0;
    return static_cast<int>(std::clamp(x, -2147483647.0, 2147483646.0));
}

// Heights above the origin of the samples in one cell column.
struct CellColumn {
    int lowestTop = std::numeric_limits<int>::max();
    int highestBottom = std::numeric_limits<int>::min();
};

} // namespace

QPolygon StackedAreaPlotAgent::stepPolyline(const QList<double>& values, const PolylineParameters& params) const
{
    QPolygon line;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const double value = std::isnan(values[i]) ? minimum() : values[i];
        const int y = valuePixel(value);
        const int x1 = std::max(0, clampedPixel(params.xOffset + std::trunc(i * params.xScale)));
        if (x1 > params.xMax)
            continue;
        const int x2 = std::min(clampedPixel(params.xOffset + std::trunc((i + 1) * params.xScale)), params.xMax);
        if (x2 < params.xMin)
            continue;
        line << QPoint(x1, y);
        if (!params.antialiased && x2 != x1)
            line << QPoint(x2, y);
    }
    return line;
}

void StackedAreaPlotAgent::fillLineDifference(
    const QList<double>& lower, const QList<double>& upper, const PolylineParameters& params, const QString& name)
{
    QPainter* target = painter();
    if (!target)
        return;
    const QPolygon lowerLine = stepPolyline(lower, params);
    const QPolygon upperLine = stepPolyline(upper, params);
    recordColumns(lowerLine);
    recordColumns(upperLine);
    if (lowerLine.isEmpty() && upperLine.isEmpty())
        return;
    QPolygon band = lowerLine;
    for (auto it = upperLine.crbegin(); it != upperLine.crend(); ++it)
        band << *it;
    band << band.front();
    target->save();
    target->setRenderHint(QPainter::Antialiasing, params.antialiased);
    target->setClipRect(plotRect());
    target->translate(origin());
    target->drawPolygon(band, Qt::OddEvenFill);
    target->restore();
    drawBandName(lower, upper, params, name, target->brush().color());
}

void StackedAreaPlotAgent::drawBandName(const QList<double>& lower, const QList<double>& upper,
    const PolylineParameters& params, const QString& name, const QColor& bandColor)
{
    const QRect axis = axisRect();
    if (name.isEmpty() || axis.height() <= 0 || lower.size() != upper.size() || lower.isEmpty()
        || !(params.xScale > 0.0) || !std::isfinite(params.xScale))
        return;
    const int side = fontMetrics().height() + 1;
    const int plotWidth = plotRect().width();
    const double samplesWidth = static_cast<double>(lower.size()) * params.xScale;
    const int cellColumns = static_cast<int>(std::min(samplesWidth, static_cast<double>(plotWidth)) / side);
    const int cellRows = axis.height() / side;
    if (cellColumns <= 0 || cellRows <= 0)
        return;

    // Whole cells only: a partial one cannot hold its share of the text.
    // Per cell column the narrowest part of the band over the samples the
    // cell touches: a cell of row r belongs to the band when it fits there.
    const auto samplesPerCell = static_cast<qsizetype>(std::ceil(side / params.xScale));
    std::vector<CellColumn> columns(static_cast<std::size_t>(cellColumns));
    for (int c = 0; c < cellColumns; ++c) {
        const auto first = static_cast<qsizetype>(std::floor(c * side / params.xScale));
        if (first >= lower.size()) {
            columns[c] = CellColumn { std::numeric_limits<int>::min(), std::numeric_limits<int>::max() };
            continue;
        }
        const qsizetype last = std::min(first + samplesPerCell, lower.size() - 1);
        for (qsizetype i = first; i <= last; ++i) {
            const int bottom = -valuePixel(std::isnan(lower[i]) ? minimum() : lower[i]);
            const int top = -valuePixel(std::isnan(upper[i]) ? minimum() : upper[i]);
            columns[c].lowestTop = std::min(columns[c].lowestTop, top);
            columns[c].highestBottom = std::max(columns[c].highestBottom, bottom);
        }
    }
    const auto inBand
        = [&](int c, int r) { return columns[c].highestBottom <= r * side && (r + 1) * side <= columns[c].lowestTop; };
    const auto columnHasCell = [&](int c) {
        for (int r = 0; r < cellRows; ++r) {
            if (inBand(c, r))
                return true;
        }
        return false;
    };

    QPainter* target = painter();
    // No more letters than pixels can show, from both ends for the middle
    // elision: a huge name costs no more to measure than the plot is wide.
    const qsizetype keep = std::max(plotWidth, 1) + 1;
    const QString shortened = name.size() > 2 * keep ? name.left(keep) + name.right(keep) : name;
    const int textWidth = fontMetrics().horizontalAdvance(shortened);
    const int needed = (textWidth + side - 1) / side;
    int c = 0;
    while (c < cellColumns) {
        if (!columnHasCell(c)) {
            ++c;
            continue;
        }
        const int runStart = c;
        while (c < cellColumns && columnHasCell(c))
            ++c;
        const int runLength = c - runStart;
        const int cells = std::min(needed, runLength);
        if (cells < 2)
            continue;
        const QString text
            = cells < needed ? fontMetrics().elidedText(shortened, Qt::ElideMiddle, runLength * side) : shortened;
        const int spanStart = runStart + (runLength - cells) / 2;
        // The middle one of the rows that hold the whole span.
        std::vector<int> rows;
        for (int r = 0; r < cellRows; ++r) {
            bool whole = true;
            for (int k = spanStart; k < spanStart + cells && whole; ++k)
                whole = inBand(k, r);
            if (whole)
                rows.push_back(r);
        }
        if (rows.empty())
            continue;
        const int row = rows[rows.size() / 2];
        const int shownWidth = fontMetrics().horizontalAdvance(text);
        const int x = params.xOffset + spanStart * side + cells * side / 2 - shownWidth / 2;
        target->save();
        target->setClipRect(plotRect());
        target->translate(origin());
        target->setFont(chartFont());
        target->setPen(utils::contrastColor(bandColor));
        target->drawText(QRect(x, -(row + 1) * side, shownWidth, side), Qt::AlignCenter, text);
        target->restore();
    }
}
