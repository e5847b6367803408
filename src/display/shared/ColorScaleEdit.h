#pragma once

#include "settings/ColorGradient.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class ColorGradientEdit;
class ColorScaleSettings;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QToolButton;
class TreeColorWidget;

// Edits one colour scale's options: the value range the colours spread over,
// the colours of values outside it and the gradient, chosen from the presets
// or edited stop by stop. The choices stay in the editor's controls until
// apply() writes them into the settings.
class ColorScaleEdit : public QWidget {
    Q_OBJECT

public:
    // Asks the user for a colour, starting at the current one; an invalid
    // colour when cancelled. Replaceable so that tests can answer it.
    using ColorPicker = std::function<QColor(const QColor& current, const QColor& initial, QWidget* parent)>;

    // Throws std::invalid_argument for null settings.
    ColorScaleEdit(bool showClipPreset, ColorScaleSettings* settings, QWidget* parent = nullptr, bool showRange = true);

    void setColorPicker(ColorPicker picker) { m_colorPicker = std::move(picker); }

public slots:
    void apply();

private slots:
    void colorGradientChangedSlot(const ColorGradient& colorGradient);
    void colorGradientPointSelectedSlot(int position);
    void showColorEdit(QPointer<TreeColorWidget> colorWidget);
    void colorGradientPresetChanged();
    void useCustomMinMaxSlot();

private:
    QWidget* buildRangeGroup();
    QWidget* buildColorsGroup();
    QWidget* buildGradientGroup(bool showClipPreset);
    void updatePasteButton();
    // The colour of the gradient editor's current stop; black when missing.
    QColor currentStopColor() const;

    QPointer<ColorScaleSettings> m_settings;
    QPointer<QComboBox> m_presetBox;
    QPointer<ColorGradientEdit> m_gradientEdit;
    QPointer<QSpinBox> m_positionBox;
    QPointer<TreeColorWidget> m_currentColor;
    QPointer<QLabel> m_hintLabel;
    QPointer<QLineEdit> m_minimumEdit;
    QPointer<QLineEdit> m_maximumEdit;
    QPointer<QRadioButton> m_customRangeButton;
    QPointer<TreeColorWidget> m_invalidColor;
    QPointer<TreeColorWidget> m_smallerColor;
    QPointer<TreeColorWidget> m_greaterColor;
    QPointer<QToolButton> m_copyButton;
    QPointer<QToolButton> m_pasteButton;
    ColorPicker m_colorPicker;
};
