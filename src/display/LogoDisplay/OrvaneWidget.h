#pragma once

#include "display/shared/DisplayWidget.h"

#include <QImage>
#include <QRect>
#include <QSize>

class DisplaySettings;

// The main widget of the logo display: the program's logo scaled into the
// largest centred square, on the trace's background. It sends no requests.
class OrvaneWidget : public DisplayWidget {
    Q_OBJECT

public:
    static constexpr const char* logoResource = ":/icons/dialogs/orvane_dialog_icon.png";

    // Fixed width, expanding height; accepts drops as every display does.
    explicit OrvaneWidget(DisplaySettings& settings, QWidget* parent = nullptr);

    // Read once for all logo widgets, on first use.
    static const QImage& logo();
    // The largest square centred in a widget of that size.
    static QRect logoSquare(const QSize& size);

    void clearSelection() override { }
    void applySettings() override { }
    void sendTransaction() override { }
    // Repaints when the trace's background changes.
    void handleChange(int kind, const QVariant& data) override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
