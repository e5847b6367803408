#pragma once

#include <QFont>

#include <utility>
#include <vector>

// Divides a pixel extent into rows (offset, size). When the extent does not divide evenly, the rows that get an
// extra pixel follow a fixed pseudo-random order that depends only on the row count, so thicker rows are scattered
// over the chart and the same count always gives the same picture.
class RowLayout {
public:
    using Row = std::pair<int, int>; // offset, size

    // Height in pixels of one text row of the timeline displays: the font's height, a pixel above and below, and
    // about 10 % more so that neighbouring rows do not touch. (A member, because the settings' free fontHeight is
    // the three-line height of a display's text area.)
    static int fontHeight(const QFont& font);

    void distribute(int total, int spacing, int count);
    void distributeWithGaps(int total, int count);
    void distributeTextRows(int total, const QFont& font, int maxCount);

    const std::vector<Row>& rows() const { return m_rows; }
    const std::vector<int>& order() const { return m_order; }

private:
    void rebuildOrder(int count);

    std::vector<Row> m_rows;
    std::vector<int> m_order;
};
