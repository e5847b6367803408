// The logo display: its kind is creatable from the catalogue, and its widget
// paints the logo into the largest centred square on the trace's background.

#include "display/DisplayFactories.h"
#include "display/LogoDisplay/OrvaneWidget.h"
#include "display/shared/DisplayCatalogue.h"

#include "settings/DummyDisplaySettings.h"
#include "src/shared/trace/TraceTestSupport.h"

#include <QGuiApplication>
#include <QImage>
#include <QPalette>

#include <gtest/gtest.h>

namespace {

// The smallest rectangle holding every pixel that differs from background.
QRect paintedBox(const QImage& image, QRgb background)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// The logo's own visible part, mapped into the target square.
QRect expectedLogoBox(const QRect& square)
{
    const QImage& logo = OrvaneWidget::logo();
    QRect opaque;
    for (int y = 0; y < logo.height(); ++y) {
        for (int x = 0; x < logo.width(); ++x) {
            if (qAlpha(logo.pixel(x, y)) > 0)
                opaque |= QRect(x, y, 1, 1);
        }
    }
    const double scale = double(square.width()) / logo.width();
    return QRect(QPoint(square.x() + int(opaque.left() * scale), square.y() + int(opaque.top() * scale)),
        QPoint(square.x() + int(opaque.right() * scale), square.y() + int(opaque.bottom() * scale)));
}

QImage rendered(QWidget& widget, const QSize& size)
{
    widget.resize(size);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

class LogoDisplayTest : public ::testing::Test {
protected:
    void TearDown() override { QGuiApplication::setPalette(m_original); }

    DummyDisplaySettings settings;

private:
    QPalette m_original = QGuiApplication::palette();
};

TEST_F(LogoDisplayTest, PrototypeIsUniqueAndCreatesTheLogoWidget)
{
    DisplayCatalogue catalogue;
    installDisplayFactories(catalogue);
    ASSERT_TRUE(catalogue.canCreate(QStringLiteral("OrvaneDisplay")));
    const auto prototypes = catalogue.createPrototypes();
    const DisplayPluginInterface* prototype = nullptr;
    for (const auto& candidate : prototypes) {
        if (candidate->name() == QLatin1String("Orvane"))
            prototype = candidate.get();
    }
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(prototype->widget(), nullptr);
    EXPECT_TRUE(prototype->isUnique());
    EXPECT_EQ(prototype->displayNumber(), DisplayPluginInterface::unlistedDisplayNumber);
    EXPECT_EQ(prototype->settings()->displayId(), DummyDisplaySettings().displayId());

    const auto display = prototype->createDisplay();
    ASSERT_NE(display, nullptr);
    auto* widget = qobject_cast<OrvaneWidget*>(display->widget());
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->parent(), nullptr);
    EXPECT_EQ(widget->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(widget->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    EXPECT_TRUE(widget->acceptDrops());
    EXPECT_FALSE(widget->acceptsDrop(13, QVariant(1)));
}

TEST_F(LogoDisplayTest, LogoFillsTheLargestCentredSquare)
{
    ASSERT_FALSE(OrvaneWidget::logo().isNull());
    const struct {
        QSize size;
        QRect square;
    } cases[] = {
        { { 200, 100 }, { 50, 0, 100, 100 } },
        { { 201, 100 }, { 50, 0, 100, 100 } },
        { { 100, 200 }, { 0, 50, 100, 100 } },
        { { 100, 201 }, { 0, 50, 100, 100 } },
        { { 120, 120 }, { 0, 0, 120, 120 } },
        { { 1, 300 }, { 0, 149, 1, 1 } },
    };
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::Base, QColor(10, 200, 30));
    QGuiApplication::setPalette(palette);
    OrvaneWidget widget(settings);
    for (const auto& c : cases) {
        EXPECT_EQ(OrvaneWidget::logoSquare(c.size), c.square) << c.size.width() << "x" << c.size.height();
        if (c.square.width() < 50)
            continue;
        const QImage image = rendered(widget, c.size);
        const QRect painted = paintedBox(image, QColor(10, 200, 30).rgb());
        const QRect expected = expectedLogoBox(c.square);
        EXPECT_TRUE(c.square.contains(painted)) << c.size.width() << "x" << c.size.height();
        EXPECT_NEAR(painted.left(), expected.left(), 2) << c.size.width() << "x" << c.size.height();
        EXPECT_NEAR(painted.right(), expected.right(), 2) << c.size.width() << "x" << c.size.height();
        EXPECT_NEAR(painted.top(), expected.top(), 2) << c.size.width() << "x" << c.size.height();
        EXPECT_NEAR(painted.bottom(), expected.bottom(), 2) << c.size.width() << "x" << c.size.height();
    }
}

TEST_F(LogoDisplayTest, BackgroundIsTheTracesElseThePalettesBase)
{
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::Base, QColor(250, 250, 240));
    QGuiApplication::setPalette(palette);
    OrvaneWidget widget(settings);
    EXPECT_EQ(rendered(widget, { 300, 40 }).pixel(2, 20), QColor(250, 250, 240).rgb());

    tracetest::TraceWorld world;
    const auto trace = world.open(tracetest::cannedContext(1e-6, 0.0, 1000.0));
    trace->impl()->setBackgroundBrush(QBrush(QColor(240, 230, 200)));
    widget.setTraceDb(trace.get());
    EXPECT_EQ(rendered(widget, { 300, 40 }).pixel(2, 20), QColor(240, 230, 200).rgb());
}

TEST_F(LogoDisplayTest, LogoIsReadOnceForAllWidgets)
{
    OrvaneWidget first(settings);
    OrvaneWidget second(settings);
    rendered(first, { 80, 40 });
    rendered(second, { 40, 80 });
    const QImage& logo = OrvaneWidget::logo();
    EXPECT_EQ(&logo, &OrvaneWidget::logo());
    EXPECT_EQ(logo.cacheKey(), OrvaneWidget::logo().cacheKey());
}

} // namespace
