#include "widgets/RowLayout.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>

namespace {

QFont pixelFont(int pixels)
{
    QFont font;
    font.setPixelSize(pixels);
    return font;
}

std::vector<int> sizes(const RowLayout& layout)
{
    std::vector<int> result;
    for (const auto& row : layout.rows())
        result.push_back(row.second);
    return result;
}

// Rows follow each other at the given spacing without overlapping.
void expectContiguous(const RowLayout& layout, int spacing)
{
    const auto& rows = layout.rows();
    for (std::size_t k = 1; k < rows.size(); ++k) {
        EXPECT_EQ(rows[k].first, rows[k - 1].first + rows[k - 1].second + spacing) << "row " << k;
    }
    if (!rows.empty()) {
        EXPECT_EQ(rows.front().first, 0);
    }
}

TEST(RowLayoutFontHeightTest, AddsTwoPixelsAndATenth)
{
    // Font height -> row height, from the worked examples; halves round up.
    const std::map<int, int> examples { { 3, 6 }, { 13, 17 }, { 16, 20 }, { 20, 24 }, { 28, 33 } };
    int matched = 0;
    for (int pixels = 1; pixels <= 60; ++pixels) {
        const QFont font = pixelFont(pixels);
        const int h = QFontMetrics(font).height();
        const int rowHeight = RowLayout::fontHeight(font);
        EXPECT_GE(rowHeight, h + 2) << pixels;
        EXPECT_LE(rowHeight, h + 2 + (h + 2) / 10 + 1) << pixels;
        if (const auto it = examples.find(h); it != examples.end()) {
            EXPECT_EQ(rowHeight, it->second) << "font height " << h;
            ++matched;
        }
    }
    EXPECT_GT(matched, 0) << "no pixel size produced one of the example font heights";
}

TEST(RowLayoutTest, DistributeTable)
{
    struct Case {
        int total;
        int spacing;
        int count;
        int expectedSum; // of the sizes
        int base;
    };
    const Case cases[] = {
        { 10, 0, 3, 10, 3 },
        { 9, 2, 3, 9, 3 },
        { 1000, 1, 7, 1000, 142 },
        { 0, 4, 5, 0, 0 },
        { -50, 3, 4, 0, 0 },
        { 5, -3, 10, 5, 0 }, // a negative spacing counts as none
        { 7, 0, 1, 7, 7 },
    };
    for (const Case& c : cases) {
        RowLayout layout;
        layout.distribute(c.total, c.spacing, c.count);
        const auto s = sizes(layout);
        ASSERT_EQ(s.size(), std::size_t(c.count)) << c.total << "/" << c.count;
        EXPECT_EQ(std::accumulate(s.begin(), s.end(), 0), c.expectedSum) << c.total << "/" << c.count;
        for (int size : s) {
            EXPECT_TRUE(size == c.base || size == c.base + 1) << c.total << "/" << c.count;
        }
        expectContiguous(layout, std::max(c.spacing, 0));
    }
}

TEST(RowLayoutTest, ExtraPixelGoesToTheFirstRowOfTheOrder)
{
    RowLayout layout;
    layout.distribute(10, 0, 3);
    ASSERT_EQ(layout.order().size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(layout.rows()[std::size_t(k)].second, k == layout.order()[0] ? 4 : 3);
    }
    std::vector<int> order = layout.order();
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<int> { 0, 1, 2 }));
}

TEST(RowLayoutTest, SameCountScattersTheSameRows)
{
    RowLayout a;
    RowLayout b;
    a.distribute(1003, 0, 100);
    b.distribute(50, 0, 7); // a different count in between must not matter
    b.distribute(1003, 0, 100);
    EXPECT_EQ(sizes(a), sizes(b));
    // The three thicker rows are not simply the first three.
    const auto s = sizes(a);
    EXPECT_FALSE(s[0] == 11 && s[1] == 11 && s[2] == 11);
    EXPECT_EQ(std::count(s.begin(), s.end(), 11), 3);
}

TEST(RowLayoutTest, NoRowsForNoCount)
{
    for (int count : { 0, -1, -100 }) {
        RowLayout layout;
        layout.distribute(100, 0, 3);
        layout.distribute(100, 2, count);
        EXPECT_TRUE(layout.rows().empty()) << count;
        layout.distribute(100, 0, 3);
        layout.distributeWithGaps(100, count); // leaves the rows as they were
        EXPECT_EQ(layout.rows().size(), 3u) << count;
    }
}

TEST(RowLayoutTest, DistributeWithGapsTable)
{
    struct Case {
        int total;
        int count;
        int spacing;
        int rowSum;
    };
    const Case cases[] = {
        { 1000, 10, 16, 856 },
        { 20, 10, 0, 20 }, // slack of 3 is less than a pixel per gap
        { 100, 1, 0, 100 },
        { 0, 5, 0, 0 },
        { -40, 4, 0, 0 },
    };
    for (const Case& c : cases) {
        RowLayout layout;
        layout.distributeWithGaps(c.total, c.count);
        const auto s = sizes(layout);
        ASSERT_EQ(s.size(), std::size_t(c.count)) << c.total;
        EXPECT_EQ(std::accumulate(s.begin(), s.end(), 0), c.rowSum) << c.total;
        expectContiguous(layout, c.spacing);
        if (c.total > 0) {
            EXPECT_EQ(layout.rows().back().first + layout.rows().back().second, c.total) << c.total;
        }
    }
    RowLayout layout;
    layout.distributeWithGaps(1000, 10);
    const auto s = sizes(layout);
    EXPECT_EQ(std::count(s.begin(), s.end(), 86), 6);
    EXPECT_EQ(std::count(s.begin(), s.end(), 85), 4);
}

TEST(RowLayoutTest, DistributeTextRowsTable)
{
    const QFont font = pixelFont(14);
    const int size = QFontMetrics(font).height() + 2;
    const int pitch = RowLayout::fontHeight(font);
    struct Case {
        int total;
        int maxCount;
        std::size_t rows;
    };
    const Case cases[] = {
        { pitch - 1, 10, 0 },
        { pitch, 10, 1 },
        { pitch * 5 + pitch / 2, 10, 5 },
        { pitch * 5, 3, 3 },
        { 0, 10, 0 },
        { -1, 10, 0 }, // a negative extent holds no rows
        { pitch * 4, 0, 0 },
        { pitch * 4, -2, 0 },
    };
    for (const Case& c : cases) {
        RowLayout layout;
        layout.distributeTextRows(c.total, font, c.maxCount);
        ASSERT_EQ(layout.rows().size(), c.rows) << c.total << "/" << c.maxCount;
        for (std::size_t k = 0; k < c.rows; ++k) {
            EXPECT_EQ(layout.rows()[k], RowLayout::Row(int(k) * pitch, size));
        }
    }
}

} // namespace
