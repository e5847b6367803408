// The custom height dialog: its texts and buttons, the bounds of the spin box
// for set and typed heights, and Apply keeping the dialog open.

#include "widgets/CustomHeightDialog.h"
#include "widgets/CustomHeightWidget.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <limits>
#include <vector>

namespace {

TEST(CustomHeightDialogTest, TextsButtonsAndLayout)
{
    CustomHeightDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Custom Height");
    CustomHeightWidget* widget = dialog.heightWidget();
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->parent(), &dialog);
    QSpinBox* spin = widget->spinBox();
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->parent(), widget);
    EXPECT_EQ(spin->suffix(), " px");
    EXPECT_EQ(spin->minimum(), 1);
    EXPECT_EQ(spin->maximum(), QSpinBox().maximum());

    auto* layout = qobject_cast<QHBoxLayout*>(widget->layout());
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(layout->count(), 2);
    auto* label = qobject_cast<QLabel*>(layout->itemAt(0)->widget());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Height:");
    EXPECT_EQ(layout->itemAt(1)->widget(), spin);

    QDialogButtonBox* box = dialog.buttonBox();
    EXPECT_EQ(box->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Apply | QDialogButtonBox::Cancel);
}

TEST(CustomHeightDialogTest, SetValuesAreClampedToTheRange)
{
    struct Row {
        int maximum; // 0 keeps the spin box default
        int set;
        int expected;
    };
    const int defaultMaximum = QSpinBox().maximum();
    const int intMax = std::numeric_limits<int>::max();
    const int intMin = std::numeric_limits<int>::min();
    const std::vector<Row> rows {
        { 0, 1, 1 },
        { 0, 0, 1 },
        { 0, -5, 1 },
        { 0, intMin, 1 },
        { 0, 42, 42 },
        { 0, defaultMaximum, defaultMaximum },
        { 0, defaultMaximum + 1, defaultMaximum },
        { 0, intMax, defaultMaximum },
        { 500, 250, 250 },
        { 500, 500, 500 },
        { 500, 501, 500 },
        { 500, 0, 1 },
        { intMax, intMax, intMax },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.maximum) + " / " + std::to_string(row.set));
        CustomHeightDialog dialog;
        QSpinBox* spin = dialog.heightWidget()->spinBox();
        if (row.maximum > 0) {
            spin->setMaximum(row.maximum);
        }
        spin->setValue(row.set);
        EXPECT_EQ(spin->value(), row.expected);
    }
}

// The user types a height and presses Enter; the owner reads the value when OK
// is pressed, as the timeline displays do.
TEST(CustomHeightDialogTest, TypedHeightsAreCorrectedOnEnter)
{
    struct Row {
        const char* typed;
        int maximum;
        int expected;
    };
    const std::vector<Row> rows {
        { "0", 500, 1 },
        { "00", 500, 1 },
        { "1", 500, 1 },
        { "-5", 500, 5 },
        { "250", 500, 250 },
        { "500", 500, 500 },
        { "999", 500, 99 }, // the digit that would exceed the maximum is refused
        { "100000", 500, 100 },
        { "abc", 500, 20 },
        { "", 500, 20 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        CustomHeightDialog dialog;
        QSpinBox* spin = dialog.heightWidget()->spinBox();
        spin->setMaximum(row.maximum);
        spin->setValue(20);
        int readOnOk = -1;
        QObject::connect(&dialog, &DialogButtonDecorator::okButtonPressed, [&] { readOnOk = spin->value(); });
        dialog.show();
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, row.typed);
        QTest::keyClick(spin, Qt::Key_Return);
        EXPECT_EQ(readOnOk, row.expected);
        EXPECT_GE(spin->value(), 1);
        EXPECT_LE(spin->value(), row.maximum);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
}

TEST(CustomHeightDialogTest, ApplyAppliesSeveralHeightsInARow)
{
    CustomHeightDialog dialog;
    QSpinBox* spin = dialog.heightWidget()->spinBox();
    spin->setMaximum(1000);
    std::vector<int> applied;
    QObject::connect(&dialog, &DialogButtonDecorator::applyButtonPressed, [&] { applied.push_back(spin->value()); });
    dialog.show();
    QPushButton* apply = dialog.buttonBox()->button(QDialogButtonBox::Apply);
    for (int height : { 30, 0, 2000 }) {
        spin->setValue(height);
        QTest::mouseClick(apply, Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible());
    }
    EXPECT_EQ(applied, (std::vector<int> { 30, 1, 1000 }));
}

TEST(CustomHeightDialogTest, CancelLeavesTheValueToTheOwner)
{
    CustomHeightDialog dialog;
    QSpinBox* spin = dialog.heightWidget()->spinBox();
    spin->setValue(12);
    bool cancelled = false;
    QObject::connect(&dialog, &DialogButtonDecorator::cancelButtonPressed, [&] { cancelled = true; });
    dialog.show();
    QTest::mouseClick(dialog.buttonBox()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(CustomHeightDialogTest, WidgetStandsAlone)
{
    CustomHeightWidget widget;
    ASSERT_NE(widget.spinBox(), nullptr);
    EXPECT_EQ(widget.spinBox()->minimum(), 1);
    EXPECT_EQ(widget.spinBox()->suffix(), " px");
}

} // namespace
