#include "utils/Colors.h"

#include <QLinearGradient>
#include <QPalette>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(Colors, ContrastColor)
{
    const std::vector<std::pair<QColor, QColor>> cases {
        { QColor("#808080"), Qt::black },
        { QColor(Qt::red), Qt::black },
        { QColor(Qt::green), Qt::black },
        { QColor(Qt::blue), Qt::white },
        { QColor(Qt::black), Qt::white },
        { QColor(Qt::white), Qt::black },
        { QColor("#404040"), Qt::white },
    };
    for (const auto& [background, expected] : cases)
        EXPECT_EQ(utils::contrastColor(background), expected) << background.name().toStdString();
}

TEST(Colors, RelativeLuminance)
{
    EXPECT_DOUBLE_EQ(utils::relativeLuminance(Qt::white), 1.0);
    EXPECT_DOUBLE_EQ(utils::relativeLuminance(Qt::black), 0.0);
    EXPECT_NEAR(utils::relativeLuminance(QColor("#808080")), 0.2158605, 1e-6);
    EXPECT_NEAR(utils::relativeLuminance(Qt::red), 0.2126, 1e-9);
    // The linear segment of the transfer function.
    EXPECT_NEAR(utils::relativeLuminance(QColor(10, 10, 10)), 10.0 / 255 / 12.92, 1e-9);
}

TEST(Colors, BrushColor)
{
    EXPECT_EQ(utils::brushColor(QBrush(QColor(1, 2, 3, 4))), QColor(1, 2, 3, 4));

    QLinearGradient gradient(0, 0, 1, 1);
    gradient.setColorAt(0, QColor(255, 0, 0, 255));
    gradient.setColorAt(1, QColor(0, 0, 255, 51));
    const QColor mean = utils::brushColor(QBrush(gradient));
    EXPECT_NEAR(mean.redF(), 0.5, 1e-3);
    EXPECT_NEAR(mean.greenF(), 0.0, 1e-3);
    EXPECT_NEAR(mean.blueF(), 0.5, 1e-3);
    EXPECT_NEAR(mean.alphaF(), 0.6, 1e-3);
}

TEST(Colors, ContrastPen)
{
    const QBrush white(Qt::white);

    QPen black(QColor(0, 0, 0), 3.0, Qt::DashLine);
    QPen result = utils::contrastPen(black, white);
    EXPECT_EQ(result.color(), QColor(Qt::black));
    EXPECT_EQ(result.widthF(), 3.0);
    EXPECT_EQ(result.style(), Qt::DashLine);

    const QPen red(QColor(Qt::red));
    EXPECT_EQ(utils::contrastPen(red, white), red);

    QColor lightGrey("#d3d3d3");
    lightGrey.setAlpha(100);
    result = utils::contrastPen(QPen(lightGrey), white);
    EXPECT_EQ(result.color(), QColor(0, 0, 0, 100));

    // Exact white is always replaced, even where it reads well.
    EXPECT_EQ(utils::contrastPen(QPen(Qt::white), QBrush(Qt::black)).color(), QColor(Qt::white));
    EXPECT_EQ(utils::contrastPen(QPen(Qt::white), white).color(), QColor(Qt::black));

    // Nearly black is not exact black and reads well on white.
    const QPen nearlyBlack(QColor(1, 0, 0));
    EXPECT_EQ(utils::contrastPen(nearlyBlack, white), nearlyBlack);
}

TEST(Colors, BackgroundBrushAndDarkMode)
{
    QWidget widget;
    utils::applyBackgroundBrush(&widget, QBrush(QColor(20, 20, 30)));
    for (const auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        EXPECT_EQ(widget.palette().brush(group, QPalette::Base).color(), QColor(20, 20, 30));
        EXPECT_EQ(widget.palette().brush(group, QPalette::Text).color(), QColor(Qt::white));
    }
    EXPECT_TRUE(utils::darkMode(&widget));

    utils::applyBackgroundBrush(&widget, QBrush(QColor(250, 250, 240)));
    EXPECT_EQ(widget.palette().color(QPalette::Text), QColor(Qt::black));
    EXPECT_FALSE(utils::darkMode(&widget));

    utils::applyBackgroundBrush(nullptr, QBrush(Qt::black));
}

QStringList capturedMessages;

void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    capturedMessages.append(message);
}

TEST(Colors, DarkModeOfNullWidgetIsLogged)
{
    capturedMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    const bool dark = utils::darkMode(nullptr);
    qInstallMessageHandler(previous);
    EXPECT_FALSE(dark);
    EXPECT_EQ(capturedMessages, QStringList { "Cannot determine dark mode if given width is nullptr!" });
}

TEST(Colors, BlendColors)
{
    const QColor blended = utils::blendColors(QColor(255, 255, 255, 200), QColor(0, 0, 255, 51));
    EXPECT_NEAR(blended.redF(), 0.8, 1e-3);
    EXPECT_NEAR(blended.greenF(), 0.8, 1e-3);
    EXPECT_NEAR(blended.blueF(), 1.0, 1e-3);
    EXPECT_EQ(blended.alpha(), 200);

    EXPECT_EQ(utils::blendColors(QColor(10, 20, 30), QColor(200, 100, 0, 0)), QColor(10, 20, 30));
    EXPECT_EQ(utils::blendColors(QColor(10, 20, 30), QColor(200, 100, 0)), QColor(200, 100, 0));
}

} // namespace
