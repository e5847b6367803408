#pragma once

#include <QPalette>
#include <QProxyStyle>

// A proxy style whose standard palette gives the application the light
// (theme 1) or the dark (theme 2) theme; any other theme leaves the palette
// it starts from unchanged. Building one changes nothing until its palette
// is applied.
class DarkLightStyle : public QProxyStyle {
    Q_OBJECT
public:
    enum Theme { SystemTheme = 0, LightTheme = 1, DarkTheme = 2 };

    // The proxy takes ownership of base; null proxies the application's style.
    explicit DarkLightStyle(int theme, QStyle* base = nullptr, const QPalette& palette = QPalette());

    int theme() const { return m_theme; }

    QPalette standardPalette() const override;
    int pixelMetric(
        PixelMetric metric, const QStyleOption* option = nullptr, const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
        QStyleHintReturn* returnData = nullptr) const override;

private:
    // Keeps the last result, as the palette the next call starts from.
    mutable QPalette m_palette;
    int m_theme;
};
