#include "settings/ApplicationSettings.h"
#include "widgets/base/DarkLightStyle.h"

#include "support/SettingsSandbox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyle>

#include <gtest/gtest.h>

namespace {

using testsupport::SettingsSandbox;

class ChartAppearanceTest : public testing::Test {
protected:
    void TearDown() override { QApplication::setPalette(m_original); }

    SettingsSandbox m_sandbox;
    QPalette m_original = QApplication::palette();
};

// What a person sees: the base colour of a text field.
QColor fieldBackground()
{
    QLineEdit field;
    field.resize(120, 30);
    const QImage image = field.grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

TEST_F(ChartAppearanceTest, ChartFontIsStoredUnlessDefault)
{
    QFont custom(QStringLiteral("Monospace"), 17);
    {
        ApplicationSettings settings;
        QSignalSpy changed(&settings, &ApplicationSettings::fontChanged);
        settings.setChartAppearanceFont(settings.chartAppearanceFont().font);
        EXPECT_EQ(changed.count(), 0);
        settings.setChartAppearanceFont(custom);
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(SettingsSandbox::store().value("chartAppearanceFont").toString(), custom.toString());
    }
    {
        ApplicationSettings settings;
        EXPECT_EQ(settings.chartAppearanceFont().font, custom);
        QSignalSpy changed(&settings, &ApplicationSettings::fontChanged);
        settings.setChartAppearanceFont(QFont());
        EXPECT_EQ(changed.count(), 1);
        EXPECT_FALSE(SettingsSandbox::store().contains("chartAppearanceFont"));
    }
    // More fields than any font description has.
    SettingsSandbox::store().setValue("chartAppearanceFont", QString(",").repeated(20));
    EXPECT_EQ(ApplicationSettings().chartAppearanceFont().font, QFont());
}

TEST_F(ChartAppearanceTest, ThemesApplyTheirPalettes)
{
    struct Row {
        int theme;
        QColor text;
        QColor base;
    };
    const Row rows[] = {
        { DarkLightStyle::DarkTheme, QColor("#FFFFFF"), QColor("#111111") },
        { DarkLightStyle::LightTheme, QColor("#000000"), QColor("#FFFFFF") },
    };
    ApplicationSettings settings;
    EXPECT_EQ(settings.currentTheme(), 0);
    EXPECT_EQ(settings.chartAppearancePen().outlinePen.color(), QColor(0, 0, 0, 160));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.theme);
        settings.setCurrentTheme(row.theme);
        EXPECT_EQ(SettingsSandbox::store().value("currentTheme").toInt(), row.theme);
        EXPECT_EQ(QApplication::palette().color(QPalette::Base), row.base);
        EXPECT_EQ(fieldBackground(), row.base);
        EXPECT_EQ(settings.axisPen().color(), row.text);
        EXPECT_EQ(settings.gridPen().color(), row.text);
        EXPECT_EQ(settings.gridPen().style(), Qt::DotLine);
        EXPECT_EQ(settings.minorGridPen().color().alpha(), 47);
        EXPECT_EQ(settings.chartAppearancePen().outlinePen.color(), row.text);
        EXPECT_EQ(settings.chartAppearancePen().outlinePen.width(), 3);
    }

    // A stored theme is applied at start.
    {
        ApplicationSettings restarted;
        EXPECT_EQ(restarted.currentTheme(), DarkLightStyle::LightTheme);
    }

    settings.setCurrentTheme(DarkLightStyle::SystemTheme);
    EXPECT_FALSE(SettingsSandbox::store().contains("currentTheme"));
    const QPalette system = QApplication::style()->standardPalette();
    EXPECT_EQ(QApplication::palette().color(QPalette::Base), system.color(QPalette::Base));
    EXPECT_EQ(settings.axisPen().color(), system.color(QPalette::Text));
    EXPECT_EQ(settings.minorGridPen().color().alpha(), 47);
}

TEST_F(ChartAppearanceTest, FixedPensAndHeights)
{
    ApplicationSettings settings;
    const ChartAppearance& appearance = settings.chartAppearanceFont();
    EXPECT_EQ(lightGreyAxisPen(appearance).color(), QColor(150, 150, 150));
    EXPECT_EQ(greyAxisPen(appearance).color(), QColor(128, 128, 128));
    EXPECT_EQ(greyAxisPen(appearance).width(), appearance.axisPen.width());
    EXPECT_EQ(appearance.gridPen.widthF(), 0.0);
    EXPECT_EQ(appearance.overlayBrush.color(), QColor(255, 255, 255, 96));

    const QFont font(QStringLiteral("Sans"), 11);
    EXPECT_EQ(fontHeight(font), 3 * QFontMetrics(font).height());

    const ChartStyle& style = settings.chartAppearancePen();
    EXPECT_EQ(style.minimumWidth, 10);
    EXPECT_EQ(style.gradient.coordinateMode(), QGradient::ObjectBoundingMode);
    EXPECT_EQ(style.gradient.stops().first().second, QColor(243, 233, 0, 210));
    EXPECT_EQ(settings.chartGradient().gradient.stops().last().second, QColor(238, 207, 0));
    EXPECT_EQ(settings.chartGradient().shadowColor.alpha(), 178);
}
