#include "display/shared/PathLabel.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

const QChar pathEllipsis(0x2026);

// How many characters text shares with every path at its beginning
// (fromEnd false) or its end; at most text's length.
qsizetype sharedLength(const QString& text, const QStringList& paths, bool fromEnd)
{
    qsizetype shared = text.size();
    for (const QString& other : paths) {
        const qsizetype limit = std::min(shared, other.size());
        qsizetype i = 0;
        while (i < limit
            && (fromEnd ? other.at(other.size() - 1 - i) == text.at(text.size() - 1 - i) : other.at(i) == text.at(i)))
            ++i;
        shared = i;
    }
    return shared;
}

// The smallest count in [1, most] for which fits holds, else 0. Dropping
// more characters never widens a text, so a binary search finds it with a
// logarithmic number of measurements, also for very long paths.
qsizetype smallestFittingCount(qsizetype most, const std::function<bool(qsizetype)>& fits)
{
    if (most < 1 || !fits(most))
        return 0;
    qsizetype low = 1;
    qsizetype high = most;
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (fits(middle))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

// Whether text is narrower than width. A text whose end alone is at least
// as wide is not measured whole, so very long paths cost little.
bool fitsIn(const QString& text, const QFontMetrics& metrics, int width)
{
    const qsizetype sample = std::max<qsizetype>(256, qsizetype(width) * 2);
    if (text.size() > sample && metrics.horizontalAdvance(text.right(sample)) >= width)
        return false;
    return metrics.horizontalAdvance(text) < width;
}

// Middle elision of a long text looks only at its two ends: when each end
// alone is at least as wide as the label, the middle is never shown.
QString elidedInTheMiddle(const QString& text, const QFontMetrics& metrics, int width)
{
    const qsizetype sample = std::max<qsizetype>(256, qsizetype(width) * 2);
    if (text.size() > 2 * sample && metrics.horizontalAdvance(text.left(sample)) >= width
        && metrics.horizontalAdvance(text.right(sample)) >= width)
        return metrics.elidedText(text.left(sample) + text.right(sample), Qt::ElideMiddle, width);
    return metrics.elidedText(text, Qt::ElideMiddle, width);
}

} // namespace

PathLabel::PathLabel(QString path, QStringList allPaths, QWidget* parent)
    : QWidget(parent)
    , m_path(std::move(path))
    , m_allPaths(std::move(allPaths))
{
}

QString PathLabel::shortenedText(
    const QString& path, const QStringList& allPaths, const QFontMetrics& metrics, int width)
{
    if (width <= 0)
        return {};
    const auto fits = [&](const QString& text) { return fitsIn(text, metrics, width); };
    if (fits(path))
        return path;

    // The shared beginning goes first, one character at a time.
    const qsizetype leading = sharedLength(path, allPaths, false);
    if (const qsizetype count
        = smallestFittingCount(leading, [&](qsizetype n) { return fits(pathEllipsis + path.mid(n)); }))
        return pathEllipsis + path.mid(count);
    QString text = leading > 0 ? pathEllipsis + path.mid(leading) : path;

    // Then the shared end.
    const qsizetype trailing = sharedLength(text, allPaths, true);
    if (const qsizetype count
        = smallestFittingCount(trailing, [&](qsizetype n) { return fits(text.left(text.size() - n) + pathEllipsis); }))
        return text.left(text.size() - count) + pathEllipsis;
    if (trailing > 0)
        text = text.left(text.size() - trailing) + pathEllipsis;

    return elidedInTheMiddle(text, metrics, width);
}

void PathLabel::paintEvent(QPaintEvent* event)
{
    (void)event;
    QPainter painter(this);
    QPen pen = painter.pen();
    pen.setColor(palette().color(QPalette::WindowText));
    painter.setPen(pen);
    const QRect area = contentsRect();
    painter.drawText(
        area, Qt::AlignLeft | Qt::AlignVCenter, shortenedText(m_path, m_allPaths, fontMetrics(), area.width()));
}
