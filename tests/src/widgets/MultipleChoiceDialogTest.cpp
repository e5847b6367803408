// The multiple-choice dialog: filtering hides rows without removing them,
// OK reports the current text, and every other way out reports nothing.

#include "widgets/MultipleChoiceDialog.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <vector>

namespace {

struct Dialog {
    explicit Dialog(const QStringList& items)
        : dialog(items)
        , list(dialog.findChild<QListWidget*>())
        , search(dialog.findChild<SearchField*>())
        , buttons(dialog.findChild<QDialogButtonBox*>())
    {
        QObject::connect(
            &dialog, &MultipleChoiceDialog::itemSelected, [this](const QString& item) { selected.push_back(item); });
    }
    QStringList shown() const
    {
        QStringList texts;
        for (int row = 0; row < list->count(); ++row)
            if (!list->item(row)->isHidden())
                texts << list->item(row)->text();
        return texts;
    }
    QPushButton* ok() const { return buttons->button(QDialogButtonBox::Ok); }

    MultipleChoiceDialog dialog;
    QListWidget* list;
    SearchField* search;
    QDialogButtonBox* buttons;
    QStringList selected;
};

TEST(MultipleChoiceDialogTest, LayoutAndOrder)
{
    Dialog d({ "MPI", "OpenMP", "User" });
    ASSERT_TRUE(d.list && d.search && d.buttons);
    EXPECT_EQ(d.dialog.parentWidget(), nullptr);
    EXPECT_EQ(d.shown(), (QStringList { "MPI", "OpenMP", "User" }));
    const QList<QAbstractButton*> buttons = d.buttons->buttons();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_NE(d.buttons->button(QDialogButtonBox::Cancel), nullptr);
}

TEST(MultipleChoiceDialogTest, FilteringHidesAndShowsRowsAgain)
{
    Dialog d({ "MPI", "OpenMP", "User", "mpi io" });
    d.search->lineEdit()->setText("mp");
    EXPECT_EQ(d.list->count(), 4);
    EXPECT_EQ(d.shown(), (QStringList { "MPI", "OpenMP", "mpi io" }));
    d.search->lineEdit()->setText("us");
    EXPECT_EQ(d.list->count(), 4);
    EXPECT_EQ(d.shown(), (QStringList { "User" }));
    d.search->lineEdit()->clear();
    EXPECT_EQ(d.shown(), (QStringList { "MPI", "OpenMP", "User", "mpi io" }));
}

TEST(MultipleChoiceDialogTest, OkReportsTheCurrentText)
{
    Dialog d({ "a", "b", "a" });
    d.list->setCurrentRow(2);
    d.ok()->click();
    EXPECT_EQ(d.selected, QStringList { "a" });
    EXPECT_EQ(d.dialog.result(), QDialog::Accepted);
}

// What OK reports is always a row the user sees: a current row the filter
// hides gives way to the first shown one, and with none shown OK is off.
TEST(MultipleChoiceDialogTest, OkNeverReportsAHiddenRow)
{
    Dialog d({ "alpha", "beta", "gamma", "gamma ray" });
    d.list->setCurrentRow(1);
    d.search->lineEdit()->setText("gam");
    EXPECT_EQ(d.list->currentItem()->text(), "gamma");
    d.search->lineEdit()->setText("none of them");
    EXPECT_FALSE(d.ok()->isEnabled());
    d.ok()->click();
    EXPECT_TRUE(d.selected.isEmpty());
    d.search->lineEdit()->setText("ray");
    d.list->setCurrentRow(3);
    EXPECT_TRUE(d.ok()->isEnabled());
    d.ok()->click();
    EXPECT_EQ(d.selected, QStringList { "gamma ray" });

    Dialog empty({});
    EXPECT_FALSE(empty.ok()->isEnabled());
}

TEST(MultipleChoiceDialogTest, OtherWaysOutReportNothing)
{
    const std::vector<std::function<void(Dialog&)>> ways {
        [](Dialog& d) { d.buttons->button(QDialogButtonBox::Cancel)->click(); },
        [](Dialog& d) { d.dialog.close(); },
        [](Dialog& d) { QTest::keyClick(&d.dialog, Qt::Key_Escape); },
    };
    for (std::size_t way = 0; way < ways.size(); ++way) {
        SCOPED_TRACE(way);
        Dialog d({ "a", "b" });
        d.dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.dialog));
        ways[way](d);
        EXPECT_TRUE(d.selected.isEmpty());
        EXPECT_EQ(d.dialog.result(), QDialog::Rejected);
        EXPECT_FALSE(d.dialog.isVisible());
    }
}

} // namespace
