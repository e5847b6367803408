#include "widgets/GradientImageCache.h"

#include <QColor>

#include <gtest/gtest.h>

namespace {

int lightness(QRgb pixel)
{
    return qRed(pixel) + qGreen(pixel) + qBlue(pixel);
}

struct StripCase {
    int height;
    QRgb color;
    int firstLightRow; // rows from here on hold the light colour
};

TEST(GradientImageCacheStrip, ShapeAndColours)
{
    const StripCase cases[] = {
        { 12, qRgb(200, 40, 40), 9 },
        { 3, qRgb(0, 128, 255), 2 },
        { 30, qRgb(10, 200, 10), 24 },
        { 7, qRgb(128, 128, 128), 5 },
        { 1, qRgb(255, 255, 0), 0 },
        { 2, qRgb(90, 90, 200), 0 },
        { 100, qRgba(30, 60, 90, 0), 82 },
    };
    for (const auto& c : cases) {
        GradientImageCache cache;
        cache.setHeight(c.height);
        const QImage* strip = cache.gradientImage(c.color);
        ASSERT_NE(strip, nullptr);
        EXPECT_EQ(strip->size(), QSize(1, c.height)) << c.height;
        EXPECT_EQ(strip->format(), QImage::Format_ARGB32_Premultiplied);
        const QColor base(qRed(c.color), qGreen(c.color), qBlue(c.color));
        const QRgb light = base.lighter(150).rgb();
        for (int y = 0; y < c.height; ++y) {
            const QRgb pixel = strip->pixel(0, y);
            EXPECT_EQ(qAlpha(pixel), 255) << c.height << " row " << y;
            if (y >= c.firstLightRow) {
                EXPECT_EQ(pixel, light) << c.height << " row " << y;
            }
            if (y > 0) {
                EXPECT_LE(lightness(strip->pixel(0, y - 1)), lightness(pixel)) << c.height << " row " << y;
            }
        }
        if (c.firstLightRow > 0) {
            EXPECT_LT(lightness(strip->pixel(0, 0)), lightness(light)) << c.height;
        }
    }
}

TEST(GradientImageCacheStrip, EmptyHeightsGiveNullImages)
{
    for (const int height : { 0, -1, -1000 }) {
        GradientImageCache cache;
        cache.setHeight(height);
        for (const QRgb color : { qRgb(0, 0, 0), qRgb(255, 0, 0) }) {
            const QImage* strip = cache.gradientImage(color);
            ASSERT_NE(strip, nullptr);
            EXPECT_TRUE(strip->isNull()) << height;
        }
    }
}

TEST(GradientImageCacheReuse, SameColourSameStripUntilHeightChanges)
{
    GradientImageCache cache;
    cache.setHeight(12);
    const QImage* red = cache.gradientImage(qRgb(255, 0, 0));
    EXPECT_EQ(cache.gradientImage(qRgb(255, 0, 0)), red);
    const qint64 key = red->cacheKey();

    cache.setHeight(12);
    EXPECT_EQ(cache.gradientImage(qRgb(255, 0, 0))->cacheKey(), key);

    cache.setHeight(20);
    const QImage* taller = cache.gradientImage(qRgb(255, 0, 0));
    EXPECT_EQ(taller->height(), 20);
    EXPECT_NE(taller->cacheKey(), key);
}

TEST(GradientImageCacheReuse, AlphaMakesANewKeyWithTheSameStrip)
{
    GradientImageCache cache;
    cache.setHeight(16);
    const QImage* opaque = cache.gradientImage(qRgba(10, 100, 200, 255));
    const QImage* clear = cache.gradientImage(qRgba(10, 100, 200, 0));
    EXPECT_NE(opaque, clear);
    EXPECT_EQ(*opaque, *clear);
}

TEST(GradientImageCacheReuse, StripsStayValidWhileManyColoursAreAdded)
{
    GradientImageCache cache;
    cache.setHeight(8);
    const QImage* first = cache.gradientImage(qRgb(1, 2, 3));
    const QImage copy = *first;
    for (int i = 0; i < 2000; ++i) {
        cache.gradientImage(qRgb(i % 256, i / 256, 7));
    }
    EXPECT_EQ(cache.gradientImage(qRgb(1, 2, 3)), first);
    EXPECT_EQ(*first, copy);
}

} // namespace
