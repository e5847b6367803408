// What the displays read of a trace: its background in either theme, the
// window of its requests, the factor of its displayed times and sharp SVG
// icons.

#include "display/shared/TraceAccessors.h"

#include "src/shared/trace/TraceTestSupport.h"
#include "support/TempDir.h"

#include <QFile>
#include <QGuiApplication>
#include <QPalette>

#include <gtest/gtest.h>

namespace {

class TraceAccessorsTest : public ::testing::Test {
protected:
    void TearDown() override { QGuiApplication::setPalette(m_original); }

    static void useBase(const QColor& base)
    {
        QPalette palette = QGuiApplication::palette();
        palette.setColor(QPalette::Base, base);
        QGuiApplication::setPalette(palette);
    }

    tracetest::TraceWorld world;
    std::shared_ptr<TraceDb> trace = world.open(tracetest::cannedContext(1e-6, 0.0, 1000.0));

private:
    QPalette m_original = QGuiApplication::palette();
};

TEST_F(TraceAccessorsTest, DarkThemeInvertsOnlyLightBackgrounds)
{
    const struct {
        QColor stored;
        QColor light;
        QColor dark;
    } cases[] = {
        { Qt::white, Qt::white, Qt::black },
        { Qt::black, Qt::black, Qt::black },
        { QColor::fromHslF(0.0F, 0.0F, 0.5F), QColor::fromHslF(0.0F, 0.0F, 0.5F), QColor::fromHslF(0.0F, 0.0F, 0.5F) },
        { QColor::fromHslF(0.6F, 0.5F, 0.9F), QColor::fromHslF(0.6F, 0.5F, 0.9F), QColor::fromHslF(0.6F, 0.5F, 0.1F) },
    };
    for (const auto& c : cases) {
        trace->impl()->setBackgroundBrush(QBrush(c.stored));
        useBase(QColor(250, 250, 250));
        EXPECT_EQ(displayBackgroundBrush(*trace).color().rgba(), c.light.rgba()) << c.stored.name().toStdString();
        useBase(QColor(20, 20, 20));
        const QColor shown = displayBackgroundBrush(*trace).color();
        EXPECT_NEAR(shown.lightnessF(), c.dark.lightnessF(), 0.01) << c.stored.name().toStdString();
        EXPECT_NEAR(shown.hslSaturationF(), c.dark.hslSaturationF(), 0.01) << c.stored.name().toStdString();
    }
}

TEST_F(TraceAccessorsTest, RequestsLeaveTheTimeOffsetOut)
{
    trace->impl()->setZoom(150.0, 250.0);
    trace->impl()->mutableContext().timeOffset = 100.0;
    const TimeRange request = requestTimeRange(*trace);
    EXPECT_DOUBLE_EQ(request.begin, 50.0);
    EXPECT_DOUBLE_EQ(request.end, 150.0);
}

TEST_F(TraceAccessorsTest, DisplayedTimesScaleByTheClockUnlessInTicks)
{
    EXPECT_DOUBLE_EQ(timeDisplayFactor(nullptr), 1.0);
    GeneralSettings& general = trace->impl()->effectiveSettings().general();
    general.setTimeMode(TimeMode::Seconds);
    EXPECT_DOUBLE_EQ(timeDisplayFactor(trace.get()), 1e-6);
    general.setTimeMode(TimeMode::Ticks);
    EXPECT_DOUBLE_EQ(timeDisplayFactor(trace.get()), 1.0);
}

TEST_F(TraceAccessorsTest, SvgIsRenderedAtTheRequestedScale)
{
    testsupport::TempDir dir;
    const QString path = QString::fromStdString(dir.path().string()) + QStringLiteral("/box.svg");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">)"
               R"(<rect x="0" y="0" width="16" height="16" fill="#ff0000"/></svg>)");
    file.close();
    const QPixmap pixmap = renderSvgToPixmap(path, 1.5);
    EXPECT_EQ(pixmap.size(), QSize(24, 24));
    EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), 1.5);
    EXPECT_EQ(pixmap.toImage().pixelColor(12, 12), QColor(Qt::red));
    EXPECT_TRUE(
        renderSvgToPixmap(QString::fromStdString(dir.path().string()) + QStringLiteral("/missing.svg"), 1.0).isNull());
}

} // namespace
