// The list editor: buttons following the current row, unique descriptions,
// duplication, removal, editing and the active entry in both modes.

#include "widgets/ListEditWidget.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <vector>

namespace {

QPushButton* button(ListEditWidget& widget, const QString& text)
{
    for (QPushButton* candidate : widget.findChildren<QPushButton*>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

QTableWidget* table(ListEditWidget& widget)
{
    return widget.findChild<QTableWidget*>();
}

QStringList descriptions(ListEditWidget& widget)
{
    QStringList texts;
    for (int row = 0; row < table(widget)->rowCount(); ++row)
        texts.append(table(widget)->item(row, 1)->text());
    return texts;
}

void pressShortcut(ListEditWidget& widget, const QKeySequence& keys)
{
    for (QShortcut* shortcut : widget.findChildren<QShortcut*>()) {
        if (shortcut->key() == keys)
            emit shortcut->activated();
    }
}

void fill(ListEditWidget& widget, const QStringList& texts)
{
    widget.clear();
    for (const QString& text : texts)
        widget.addItem({ text, false, false, true });
}

TEST(ListEditWidgetTest, ButtonsFollowTheCurrentRowAndEditIsAsked)
{
    ListEditWidget widget(true);
    const QStringList rowButtons { "&Edit", "&Duplicate", "&Remove", "E&xport..." };
    for (const QString& text : rowButtons)
        EXPECT_FALSE(button(widget, text)->isEnabled()) << text.toStdString();

    widget.addItem({ "None", true, false, false });
    widget.addItem({ "Filter", false, true, true });
    EXPECT_EQ(table(widget)->item(1, 1)->background().color(), QColor(255, 150, 150));
    EXPECT_EQ(table(widget)->item(0, 1)->background().style(), Qt::NoBrush);
    QSignalSpy edit(&widget, &ListEditWidget::edit);

    struct Row {
        int row;
        bool enabled;
        int edits;
    };
    for (const Row& row : std::vector<Row> { { 0, false, 0 }, { 1, true, 1 } }) {
        SCOPED_TRACE(row.row);
        edit.clear();
        widget.selectRow(row.row);
        for (const QString& text : rowButtons)
            EXPECT_EQ(button(widget, text)->isEnabled(), row.enabled) << text.toStdString();
        emit table(widget)->itemDoubleClicked(table(widget)->item(row.row, 1));
        EXPECT_EQ(edit.count(), row.edits);
        if (row.edits > 0) {
            EXPECT_EQ(edit.at(0).at(0).toInt(), row.row);
        }
    }

    QSignalSpy add(&widget, &ListEditWidget::add);
    QTest::mouseClick(button(widget, "&Add"), Qt::LeftButton);
    pressShortcut(widget, QKeySequence("+"));
    EXPECT_EQ(add.count(), 2);
}

TEST(ListEditWidgetTest, UniqueDescriptionsAndDuplicates)
{
    ListEditWidget widget;
    struct Row {
        QStringList existing;
        QString text;
        QString unique;
    };
    const std::vector<Row> rows {
        { {}, "Metric", "Metric" },
        { { "Metric" }, "Metric", "Metric 2" },
        { { "Metric 2", "Metric" }, "Metric", "Metric 3" },
        { { "Metric", "Metric 3" }, "Metric", "Metric 2" },
        { { "100%" }, "100%", "100% 2" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        fill(widget, row.existing);
        EXPECT_EQ(widget.uniqueDescription(row.text), row.unique);
    }

    widget.clear();
    widget.addItem({ "Filter", true, false, true });
    widget.addItem({ "Filter copy 2", true, false, true });
    QSignalSpy duplicate(&widget, &ListEditWidget::duplicate);
    widget.selectRow(1);
    QTest::mouseClick(button(widget, "&Duplicate"), Qt::LeftButton);
    ASSERT_EQ(duplicate.count(), 1);
    EXPECT_EQ(duplicate.at(0).at(0).toInt(), 1);
    EXPECT_EQ(duplicate.at(0).at(1).toString(), "Filter copy");
    EXPECT_TRUE(duplicate.at(0).at(2).toBool());
    EXPECT_EQ(descriptions(widget), QStringList({ "Filter", "Filter copy 2", "Filter copy" }));
    EXPECT_EQ(table(widget)->currentRow(), 2);
}

TEST(ListEditWidgetTest, RemovingEntries)
{
    ListEditWidget widget(true);
    widget.addItem({ "None", false, false, false });
    widget.addItem({ "Filter", true, false, true });
    widget.addItem({ "Other", false, false, true });
    EXPECT_EQ(widget.activeRow(), 1);
    QSignalSpy removed(&widget, &ListEditWidget::remove);
    QSignalSpy active(&widget, &ListEditWidget::activeItemChanged);

    // A fixed entry stays, also through the Delete key.
    widget.selectRow(0);
    pressShortcut(widget, QKeySequence::Delete);
    EXPECT_TRUE(removed.isEmpty());
    EXPECT_EQ(descriptions(widget), QStringList({ "None", "Filter", "Other" }));

    widget.selectRow(1);
    QTest::mouseClick(button(widget, "&Remove"), Qt::LeftButton);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(0).toInt(), 1);
    EXPECT_EQ(descriptions(widget), QStringList({ "None", "Other" }));
    EXPECT_EQ(widget.activeRow(), 0);
    EXPECT_EQ(active.count(), 1);

    widget.selectRow(1);
    pressShortcut(widget, QKeySequence::Delete);
    EXPECT_EQ(descriptions(widget), QStringList({ "None" }));
}

TEST(ListEditWidgetTest, ActivatingEntries)
{
    ListEditWidget exclusive(true);
    fill(exclusive, { "a", "b", "c" });
    QSignalSpy active(&exclusive, &ListEditWidget::activeItemChanged);
    exclusive.radioButton(0)->click();
    exclusive.radioButton(2)->click();
    EXPECT_EQ(active.count(), 2);
    EXPECT_EQ(exclusive.activeRow(), 2);
    int checked = 0;
    for (int row = 0; row < 3; ++row)
        checked += exclusive.radioButton(row)->isChecked() ? 1 : 0;
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(exclusive.radioButton(3), nullptr);

    ListEditWidget checks;
    fill(checks, { "a", "b" });
    EXPECT_EQ(checks.activeRow(), -1);
    EXPECT_EQ(checks.radioButton(0), nullptr);
    QSignalSpy state(&checks, &ListEditWidget::itemStateChanged);
    auto* box = table(checks)->cellWidget(1, 0)->findChild<QCheckBox*>();
    box->click();
    ASSERT_EQ(state.count(), 1);
    EXPECT_EQ(state.at(0).at(0).toInt(), 1);
    EXPECT_TRUE(state.at(0).at(1).toBool());

    QSignalSpy duplicate(&exclusive, &ListEditWidget::duplicate);
    exclusive.selectRow(2);
    QTest::mouseClick(button(exclusive, "&Duplicate"), Qt::LeftButton);
    ASSERT_EQ(duplicate.count(), 1);
    EXPECT_FALSE(duplicate.at(0).at(2).toBool());
}

} // namespace
