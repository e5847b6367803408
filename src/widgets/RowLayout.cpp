#include "widgets/RowLayout.h"

#include <QFontMetrics>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace {

int clampRowPixels(qint64 value)
{
    return static_cast<int>(std::clamp<qint64>(value, INT_MIN, INT_MAX));
}

} // namespace

int RowLayout::fontHeight(const QFont& font)
{
    const int base = QFontMetrics(font).height() + 2;
    // Halves round up: a base of 5 gets one more pixel.
    return base + static_cast<int>(std::floor(base * 0.1 + 0.5));
}

void RowLayout::rebuildOrder(int count)
{
    m_order.resize(static_cast<std::size_t>(count));
    std::iota(m_order.begin(), m_order.end(), 0);
    auto seed = static_cast<unsigned int>(count);
    for (int i = 0; i + 2 < count; ++i) {
        const int r = rand_r(&seed);
        const auto j = static_cast<int>(std::fma(count - 1 - i, r / 2147483647.0, i));
        std::swap(m_order[static_cast<std::size_t>(i)], m_order[static_cast<std::size_t>(j)]);
    }
}

void RowLayout::distribute(int total, int spacing, int count)
{
    if (count <= 0) {
        m_rows.clear();
        return;
    }
    if (static_cast<std::size_t>(count) != m_order.size())
        rebuildOrder(count);
    const int base = total > 0 ? total / count : 0;
    const int remainder = total > 0 ? total % count : 0;
    m_rows.assign(static_cast<std::size_t>(count), Row { 0, base });
    for (int k = 0; k < remainder; ++k)
        ++m_rows[static_cast<std::size_t>(m_order[static_cast<std::size_t>(k)])].second;
    const int gap = std::max(spacing, 0);
    for (std::size_t k = 1; k < m_rows.size(); ++k) {
        const Row& previous = m_rows[k - 1];
        m_rows[k].first = clampRowPixels(qint64(previous.first) + previous.second + gap);
    }
}

void RowLayout::distributeWithGaps(int total, int count)
{
    if (count < 1)
        return;
    if (count == 1) {
        distribute(total, 0, 1);
        return;
    }
    const auto kept = static_cast<qint64>(std::round(total * 0.85));
    const qint64 slack = total - kept;
    const qint64 spacing = slack / (count - 1);
    if (spacing > 0)
        distribute(clampRowPixels(total - spacing * (count - 1)), clampRowPixels(spacing), count);
    else
        distribute(total, 0, count);
}

void RowLayout::distributeTextRows(int total, const QFont& font, int maxCount)
{
    const int size = QFontMetrics(font).height() + 2;
    const qint64 pitch = fontHeight(font);
    m_rows.clear();
    // A negative total has room for no row (rather than wrapping round to a huge unsigned one).
    for (qint64 k = 0; k < maxCount && (k + 1) * pitch <= total; ++k)
        m_rows.emplace_back(clampRowPixels(k * pitch), size);
}
