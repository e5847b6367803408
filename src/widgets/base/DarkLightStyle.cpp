#include "widgets/base/DarkLightStyle.h"

namespace {

struct ThemeColors {
    QColor text;
    QColor window;
    QColor base;
};

ThemeColors colorsOf(int theme)
{
    if (theme == DarkLightStyle::LightTheme)
        return { QColor("#000000"), QColor("#EFEFEF"), QColor("#FFFFFF") };
    return { QColor("#FFFFFF"), QColor("#333333"), QColor("#111111") };
}

} // namespace

DarkLightStyle::DarkLightStyle(int theme, QStyle* base, const QPalette& palette)
    : QProxyStyle(base)
    , m_palette(palette)
    , m_theme(theme)
{
}

QPalette DarkLightStyle::standardPalette() const
{
    if (m_theme != LightTheme && m_theme != DarkTheme)
        return m_palette;
    const bool light = m_theme == LightTheme;
    const ThemeColors colors = colorsOf(m_theme);
    QPalette& palette = m_palette;
    palette.setColor(QPalette::WindowText, colors.text);
    palette.setColor(QPalette::Text, colors.text);
    palette.setColor(QPalette::AlternateBase, colors.window);
    palette.setColor(QPalette::ButtonText, colors.text);
    palette.setColor(QPalette::Base, colors.base);
    palette.setColor(QPalette::Window, colors.window);
    palette.setColor(QPalette::Button, colors.window);
    palette.setColor(QPalette::ToolTipBase, colors.base);
    palette.setColor(QPalette::ToolTipText, colors.text);
    palette.setColor(QPalette::Dark, light ? QColor("#FFFFFF").darker(160) : QColor("#111111").lighter(160));
    palette.setColor(QPalette::Light, light ? QColor("#FFFFFF") : QColor("#FFFFFF").darker(200));
    if (!light)
        palette.setColor(QPalette::Link, Qt::darkCyan);
    palette.setColor(QPalette::PlaceholderText, Qt::gray);

    palette.setBrush(QPalette::Disabled, QPalette::Base, palette.window());
    const QColor window = palette.color(QPalette::Window);
    const QColor disabledText = light ? window.darker(200) : window.lighter(300);
    for (const QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        palette.setColor(QPalette::Disabled, role, disabledText);
    return palette;
}

int DarkLightStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_ComboBoxFrameWidth:
        return 8;
    case PM_ScrollBarExtent:
        return QProxyStyle::pixelMetric(metric, option, widget) + 4;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

int DarkLightStyle::styleHint(
    StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* returnData) const
{
    switch (hint) {
    case SH_EtchDisabledText:
        return 1;
    case SH_DitherDisabledText:
        return 0;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}
