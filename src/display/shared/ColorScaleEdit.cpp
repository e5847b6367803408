#include "display/shared/ColorScaleEdit.h"

#include "display/shared/ColorGradientEdit.h"
#include "display/shared/DarkTheme.h"
#include "settings/ColorGradientPresets.h"
#include "settings/ColorScaleSettings.h"
#include "widgets/TreeColorWidget.h"

#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QDebug>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// The preset box's entries in the order shown; "Clip" only on request.
struct PresetEntry {
    const char* text;
    int id;
};
constexpr PresetEntry presetEntries[] = {
    { QT_TRANSLATE_NOOP("ColorScaleEdit", "Default"), 0 },
    { QT_TRANSLATE_NOOP("ColorScaleEdit", "Inverse"), 6 },
    { QT_TRANSLATE_NOOP("ColorScaleEdit", "Highlight"), 3 },
    { QT_TRANSLATE_NOOP("ColorScaleEdit", "Clip"), 4 },
    { QT_TRANSLATE_NOOP("ColorScaleEdit", "Deuteranope, Protanope"), 1 },
    { QT_TRANSLATE_NOOP("ColorScaleEdit", "Tritanope"), 2 },
    { QT_TRANSLATE_NOOP("ColorScaleEdit", "Custom"), gradientpresets::customPreset },
};
constexpr int clipPreset = 4;

// The field's number, else its placeholder's, else 0.
double fieldValue(const QLineEdit* edit)
{
    bool ok = false;
    const double value = edit->text().toDouble(&ok);
    if (ok)
        return value;
    const double placeholder = edit->placeholderText().toDouble(&ok);
    return ok ? placeholder : 0.0;
}

QColor askColor(const QColor& current, const QColor&, QWidget* parent)
{
    return QColorDialog::getColor(current, parent, QString(), QColorDialog::ShowAlphaChannel);
}

} // namespace

ColorScaleEdit::ColorScaleEdit(bool showClipPreset, ColorScaleSettings* settings, QWidget* parent, bool showRange)
    : QWidget(parent)
    , m_settings(settings)
    , m_colorPicker(askColor)
{
    if (!settings)
        throw std::invalid_argument("Expects non-null pointer!");
    auto* layout = new QVBoxLayout(this);
    QWidget* rangeGroup = buildRangeGroup();
    layout->addWidget(rangeGroup);
    rangeGroup->setVisible(showRange);
    layout->addWidget(buildColorsGroup());
    layout->addWidget(buildGradientGroup(showClipPreset));
    const int side = fontMetrics().height();
    for (TreeColorWidget* color :
        { m_currentColor.data(), m_invalidColor.data(), m_smallerColor.data(), m_greaterColor.data() })
        color->setFixedSize(side, side);

    connect(m_copyButton, &QToolButton::pressed, this, [this] {
        QGuiApplication::clipboard()->setText(ColorScaleSettings::gradientToText(m_gradientEdit->colorGradient()));
    });
    connect(m_pasteButton, &QToolButton::pressed, this, [this] {
        const ColorGradient pasted = ColorScaleSettings::gradientFromText(QGuiApplication::clipboard()->text());
        if (!pasted.empty())
            m_gradientEdit->setColorGradient(pasted);
    });
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &ColorScaleEdit::updatePasteButton);
    updatePasteButton();
    connect(m_customRangeButton, &QRadioButton::toggled, this, &ColorScaleEdit::useCustomMinMaxSlot);
    connect(m_presetBox, &QComboBox::currentIndexChanged, this, &ColorScaleEdit::colorGradientPresetChanged);
    connect(m_gradientEdit, &ColorGradientEdit::colorGradientPointSelected, this,
        &ColorScaleEdit::colorGradientPointSelectedSlot);
    connect(m_gradientEdit, &ColorGradientEdit::colorGradientChanged, this, &ColorScaleEdit::colorGradientChangedSlot);
    for (TreeColorWidget* color :
        { m_currentColor.data(), m_smallerColor.data(), m_invalidColor.data(), m_greaterColor.data() }) {
        const QPointer<TreeColorWidget> guarded(color);
        connect(color, &TreeColorWidget::clicked, this, [this, guarded] { showColorEdit(guarded); });
    }
    connect(m_positionBox, &QSpinBox::valueChanged, m_gradientEdit, &ColorGradientEdit::moveCurrentGradientPoint);

    m_gradientEdit->setColorGradient(m_settings->colorGradient());
    // The signals above ran before, or not at all for the constructor's
    // own gradient: show the current stop and preset now.
    colorGradientChangedSlot(m_gradientEdit->colorGradient());
    colorGradientPointSelectedSlot(m_gradientEdit->currentPosition());
    m_minimumEdit->setPlaceholderText(m_settings->rowValue(ColorScaleSettings::DefaultMinimum).toString());
    m_maximumEdit->setPlaceholderText(m_settings->rowValue(ColorScaleSettings::DefaultMaximum).toString());
    const bool custom = m_settings->rowValue(ColorScaleSettings::UseCustomRange).toBool();
    if (custom) {
        m_minimumEdit->setText(m_settings->rowValue(ColorScaleSettings::Minimum).toString());
        m_maximumEdit->setText(m_settings->rowValue(ColorScaleSettings::Maximum).toString());
    }
    m_customRangeButton->setChecked(custom);
    useCustomMinMaxSlot();
}

QWidget* ColorScaleEdit::buildRangeGroup()
{
    auto* group = new QGroupBox(tr("Scale Range"), this);
    auto* layout = new QVBoxLayout(group);
    auto* globalRange = new QRadioButton(tr("Global value range"), group);
    globalRange->setChecked(true);
    m_customRangeButton = new QRadioButton(tr("Custom range"), group);
    m_customRangeButton->setObjectName(QStringLiteral("customRange"));
    layout->addWidget(globalRange);
    layout->addWidget(m_customRangeButton);
    auto* form = new QFormLayout;
    m_minimumEdit = new QLineEdit(group);
    m_minimumEdit->setObjectName(QStringLiteral("minimum"));
    m_maximumEdit = new QLineEdit(group);
    m_maximumEdit->setObjectName(QStringLiteral("maximum"));
    form->addRow(tr("Minimum:"), m_minimumEdit);
    form->addRow(tr("Maximum:"), m_maximumEdit);
    layout->addLayout(form);
    return group;
}

QWidget* ColorScaleEdit::buildColorsGroup()
{
    auto* group = new QGroupBox(tr("Out of Range Colors"), this);
    auto* form = new QFormLayout(group);
    m_smallerColor = new TreeColorWidget(m_settings->lessThanMinColor(), group);
    m_smallerColor->setObjectName(QStringLiteral("smallerColor"));
    m_invalidColor = new TreeColorWidget(m_settings->invalidValueColor(isDarkTheme()), group);
    m_invalidColor->setObjectName(QStringLiteral("invalidColor"));
    m_greaterColor = new TreeColorWidget(m_settings->greaterThanMaxColor(), group);
    m_greaterColor->setObjectName(QStringLiteral("greaterColor"));
    form->addRow(tr("Smaller value:"), m_smallerColor);
    form->addRow(tr("Invalid value:"), m_invalidColor);
    form->addRow(tr("Greater value:"), m_greaterColor);
    return group;
}

QWidget* ColorScaleEdit::buildGradientGroup(bool showClipPreset)
{
    auto* group = new QGroupBox(tr("Color Gradient"), this);
    auto* layout = new QVBoxLayout(group);

    auto* presetRow = new QHBoxLayout;
    m_presetBox = new QComboBox(group);
    for (const PresetEntry& entry : presetEntries) {
        if (entry.id != clipPreset || showClipPreset)
            m_presetBox->addItem(tr(entry.text), entry.id);
    }
    m_copyButton = new QToolButton(group);
    m_copyButton->setObjectName(QStringLiteral("copyGradient"));
    m_copyButton->setIcon(QIcon::fromTheme(QStringLiteral("edit-copy")));
    m_copyButton->setToolTip(tr("Copy color gradient to clipboard."));
    m_pasteButton = new QToolButton(group);
    m_pasteButton->setObjectName(QStringLiteral("pasteGradient"));
    m_pasteButton->setIcon(QIcon::fromTheme(QStringLiteral("edit-paste")));
    m_pasteButton->setToolTip(tr("Paste 'gradient-stop;ARGB'-tuples from clipboard.\nExample:\n  0;#ff0000ff\n  "
                                 "50;#ff00ff00\n  100;#ffff0000"));
    presetRow->addWidget(m_presetBox);
    presetRow->addWidget(m_copyButton);
    presetRow->addWidget(m_pasteButton);
    layout->addLayout(presetRow);

    auto* positionRow = new QHBoxLayout;
    m_positionBox = new QSpinBox(group);
    m_positionBox->setRange(0, 100);
    m_currentColor = new TreeColorWidget(QColor(Qt::black), group);
    m_currentColor->setObjectName(QStringLiteral("currentColor"));
    positionRow->addWidget(new QLabel(tr("Position:"), group));
    positionRow->addWidget(m_positionBox);
    positionRow->addWidget(new QLabel(QStringLiteral("%"), group));
    positionRow->addStretch();
    positionRow->addWidget(new QLabel(tr("Current color:"), group));
    positionRow->addWidget(m_currentColor);
    layout->addLayout(positionRow);

    m_gradientEdit = new ColorGradientEdit(group);
    layout->addWidget(m_gradientEdit);
    m_hintLabel = new QLabel(tr("To add/remove marker double-click in the color scale."), group);
    QFont italic = m_hintLabel->font();
    italic.setItalic(true);
    m_hintLabel->setFont(italic);
    layout->addWidget(m_hintLabel);
    return group;
}

void ColorScaleEdit::updatePasteButton()
{
    if (m_pasteButton)
        m_pasteButton->setEnabled(!ColorScaleSettings::gradientFromText(QGuiApplication::clipboard()->text()).empty());
}

QColor ColorScaleEdit::currentStopColor() const
{
    const ColorGradient& gradient = m_gradientEdit->colorGradient();
    const auto stop = gradient.find(m_gradientEdit->currentPosition());
    return stop == gradient.end() ? QColor(Qt::black) : stop->second;
}

void ColorScaleEdit::useCustomMinMaxSlot()
{
    const bool custom = m_customRangeButton && m_customRangeButton->isChecked();
    if (m_minimumEdit)
        m_minimumEdit->setEnabled(custom);
    if (m_maximumEdit)
        m_maximumEdit->setEnabled(custom);
}

void ColorScaleEdit::colorGradientPointSelectedSlot(int position)
{
    if (!m_gradientEdit || !m_currentColor || !m_positionBox)
        return;
    m_currentColor->setColor(currentStopColor());
    {
        // Showing the selection is no request to move the stop.
        const QSignalBlocker blocker(m_positionBox);
        m_positionBox->setValue(position);
    }
    m_positionBox->setEnabled(position > m_positionBox->minimum() && position < m_positionBox->maximum());
}

void ColorScaleEdit::colorGradientChangedSlot(const ColorGradient& colorGradient)
{
    if (!m_gradientEdit || !m_currentColor || !m_presetBox)
        return;
    m_currentColor->setColor(currentStopColor());
    int preset = gradientpresets::customPreset;
    for (const auto& [id, gradient] : gradientpresets::colorGradientPresets()) {
        if (gradient == colorGradient) {
            preset = id;
            break;
        }
    }
    const int index = m_presetBox->findData(preset);
    if (index >= 0) {
        const QSignalBlocker blocker(m_presetBox);
        m_presetBox->setCurrentIndex(index);
    }
}

void ColorScaleEdit::colorGradientPresetChanged()
{
    if (!m_presetBox || !m_gradientEdit)
        return;
    int id = m_presetBox->currentData().toInt();
    if (id == gradientpresets::customPreset)
        return;
    const auto& presets = gradientpresets::colorGradientPresets();
    if (!presets.count(id)) {
        qWarning() << "Could not find chosen color gradient preset" << id << "in map!";
        id = gradientpresets::defaultPreset;
    }
    const bool editable = id != clipPreset;
    m_hintLabel->setVisible(editable);
    m_currentColor->setEnabled(editable);
    m_gradientEdit->setEnabled(editable);
    m_positionBox->setEnabled(editable);
    m_gradientEdit->setColorGradient(presets.at(id));
}

void ColorScaleEdit::showColorEdit(QPointer<TreeColorWidget> colorWidget)
{
    if (!colorWidget)
        return;
    QColorDialog::setCustomColor(0, colorWidget->initialColor());
    const QColor chosen = m_colorPicker(colorWidget->color(), colorWidget->initialColor(), this);
    if (!chosen.isValid() || !colorWidget)
        return;
    colorWidget->setColor(chosen);
    if (colorWidget == m_currentColor && m_gradientEdit)
        m_gradientEdit->setGradientPoint(m_gradientEdit->currentPosition(), chosen);
}

void ColorScaleEdit::apply()
{
    if (!m_settings)
        return;
    const double a = fieldValue(m_minimumEdit);
    const double b = fieldValue(m_maximumEdit);
    const double low = std::min(a, b);
    const double high = a == b ? a + 1.0 : std::max(a, b);
    m_settings->setRowValue(
        ColorScaleSettings::ColorGradientRow, ColorScaleSettings::gradientToVariant(m_gradientEdit->colorGradient()));
    m_settings->setCustomMinMax(low, high);
    m_settings->setRowValue(ColorScaleSettings::UseCustomRange, m_customRangeButton->isChecked());
    m_settings->setRowValue(ColorScaleSettings::LessThanMinColor, m_smallerColor->color());
    m_settings->setRowValue(ColorScaleSettings::InvalidValueColor, m_invalidColor->color());
    m_settings->setRowValue(ColorScaleSettings::GreaterThanMaxColor, m_greaterColor->color());
}
