// The colour scale editor: what it shows of the settings, how presets and
// the edited gradient follow each other, the clipboard and what apply()
// writes.

#include "display/shared/ColorScaleEdit.h"
#include "display/shared/ColorGradientEdit.h"
#include "settings/ColorGradientPresets.h"
#include "settings/ColorScaleSettings.h"
#include "widgets/TreeColorWidget.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class ColorScaleEditTest : public ::testing::Test {
protected:
    template <typename T> T* child(const char* name = nullptr) const
    {
        T* found = name ? edit->findChild<T*>(QString::fromLatin1(name)) : edit->findChild<T*>();
        EXPECT_TRUE(found) << (name ? name : "");
        return found;
    }
    ColorGradientEdit* gradientEdit() const { return child<ColorGradientEdit>(); }
    QComboBox* presets() const { return child<QComboBox>(); }
    QSpinBox* position() const { return child<QSpinBox>(); }
    QLineEdit* minimum() const { return child<QLineEdit>("minimum"); }
    QLineEdit* maximum() const { return child<QLineEdit>("maximum"); }
    void selectPreset(const QString& text) { presets()->setCurrentIndex(presets()->findText(text)); }

    ColorScaleSettings settings;
    std::unique_ptr<ColorScaleEdit> edit = std::make_unique<ColorScaleEdit>(false, &settings);
};

TEST(ColorScaleEdit, NullSettingsAreRefused)
{
    EXPECT_THROW(ColorScaleEdit(false, nullptr), std::invalid_argument);
}

TEST_F(ColorScaleEditTest, FreshSettingsShowTheDataRangeAsPlaceholders)
{
    EXPECT_EQ(minimum()->placeholderText(), "0");
    EXPECT_EQ(maximum()->placeholderText(), "1");
    EXPECT_FALSE(minimum()->isEnabled());
    EXPECT_FALSE(maximum()->isEnabled());
    EXPECT_FALSE(child<QRadioButton>("customRange")->isChecked());
    EXPECT_EQ(presets()->findText("Clip"), -1);
    EXPECT_EQ(presets()->count(), 6);
}

TEST_F(ColorScaleEditTest, ApplyOrdersTheRangeAndTakesPlaceholdersForEmptyFields)
{
    struct Row {
        QString minimum;
        QString maximum;
        double low;
        double high;
    };
    const std::vector<Row> rows {
        { "5", "5", 5, 6 },
        { "9", "3", 3, 9 },
        { "", "7", 0, 7 },
        { "x", "", 0, 1 },
    };
    child<QRadioButton>("customRange")->setChecked(true);
    EXPECT_TRUE(minimum()->isEnabled());
    for (const Row& row : rows) {
        minimum()->setText(row.minimum);
        maximum()->setText(row.maximum);
        edit->apply();
        EXPECT_EQ(settings.rowValue(ColorScaleSettings::Minimum).toDouble(), row.low) << row.minimum.toStdString();
        EXPECT_EQ(settings.rowValue(ColorScaleSettings::Maximum).toDouble(), row.high) << row.maximum.toStdString();
        EXPECT_TRUE(settings.rowValue(ColorScaleSettings::UseCustomRange).toBool());
    }
}

TEST_F(ColorScaleEditTest, PresetsAndTheEditedGradientFollowEachOther)
{
    const auto& table = gradientpresets::colorGradientPresets();
    selectPreset("Inverse");
    EXPECT_EQ(gradientEdit()->colorGradient(), table.at(6));
    gradientEdit()->setGradientPoint(25, QColor(1, 2, 3));
    EXPECT_EQ(presets()->currentText(), "Custom");

    // Edited back to the default stops: "Default" again.
    ColorGradient gradient = table.at(0);
    gradientEdit()->setColorGradient(gradient);
    EXPECT_EQ(presets()->currentText(), "Default");
}

TEST_F(ColorScaleEditTest, EndStopsCannotBeMovedWithThePositionBox)
{
    selectPreset("Default");
    struct Row {
        int stop;
        bool movable;
    };
    for (const Row& row : std::vector<Row> { { 0, false }, { 100, false }, { 50, true } }) {
        QTest::mouseClick(gradientEdit(), Qt::LeftButton, {},
            QPoint(ColorGradientEdit::markerX(row.stop, gradientEdit()->width()), 20));
        EXPECT_EQ(position()->value(), row.stop);
        EXPECT_EQ(position()->isEnabled(), row.movable) << row.stop;
    }
    position()->setValue(60);
    EXPECT_EQ(gradientEdit()->colorGradient().count(60), 1u);
    EXPECT_EQ(gradientEdit()->colorGradient().count(50), 0u);
}

TEST_F(ColorScaleEditTest, ColourDialogAnswersRecolourTheCurrentStop)
{
    QColor answer;
    edit->setColorPicker([&](const QColor&, const QColor&, QWidget*) { return answer; });
    auto* current = child<TreeColorWidget>("currentColor");
    const ColorGradient before = gradientEdit()->colorGradient();
    // Cancelled: nothing changes.
    emit current->clicked();
    EXPECT_EQ(gradientEdit()->colorGradient(), before);

    answer = QColor(10, 20, 30);
    emit current->clicked();
    EXPECT_EQ(current->color(), answer);
    EXPECT_EQ(gradientEdit()->colorGradient().at(gradientEdit()->currentPosition()), answer);

    auto* smaller = child<TreeColorWidget>("smallerColor");
    answer = QColor(1, 1, 1);
    emit smaller->clicked();
    edit->apply();
    EXPECT_EQ(settings.rowValue(ColorScaleSettings::LessThanMinColor).value<QColor>(), answer);
    EXPECT_EQ(settings.colorGradient(), gradientEdit()->colorGradient());
}

TEST_F(ColorScaleEditTest, CopyThenPasteReproducesTheGradient)
{
    selectPreset("Tritanope");
    const ColorGradient copied = gradientEdit()->colorGradient();
    QTest::mousePress(child<QToolButton>("copyGradient"), Qt::LeftButton);
    EXPECT_TRUE(child<QToolButton>("pasteGradient")->isEnabled());
    selectPreset("Highlight");
    QTest::mousePress(child<QToolButton>("pasteGradient"), Qt::LeftButton);
    EXPECT_EQ(gradientEdit()->colorGradient(), copied);

    QGuiApplication::clipboard()->setText("no gradient here");
    EXPECT_FALSE(child<QToolButton>("pasteGradient")->isEnabled());
}

TEST_F(ColorScaleEditTest, ApplyAfterTheSettingsAreGoneDoesNothing)
{
    auto owned = std::make_unique<ColorScaleSettings>();
    ColorScaleEdit orphan(false, owned.get());
    owned.reset();
    orphan.apply();
}

} // namespace
