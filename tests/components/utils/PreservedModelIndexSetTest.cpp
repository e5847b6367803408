#include "utils/PreservedModelIndexSet.h"

#include <QStandardItemModel>
#include <gtest/gtest.h>

#include <ostream>

#include <memory>

// Readable failure messages.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// A tree of rows named after their path, e.g. "1.0" is child 0 of row 1.
// Row "r" has `children` children, each with two columns.
void fill(QStandardItemModel& model, int rows, int children)
{
    model.clear();
    model.setColumnCount(2);
    for (int r = 0; r < rows; ++r) {
        QList<QStandardItem*> row { new QStandardItem(QString::number(r)), new QStandardItem(QString("%1b").arg(r)) };
        for (int c = 0; c < children; ++c)
            row[0]->appendRow({ new QStandardItem(QString("%1.%2").arg(r).arg(c)),
                new QStandardItem(QString("%1.%2b").arg(r).arg(c)) });
        model.appendRow(row);
    }
}

QStringList names(const QList<QModelIndex>& indexes)
{
    QStringList result;
    for (const QModelIndex& index : indexes)
        result.append(index.isValid() ? index.data().toString() : QString("<root>"));
    return result;
}

class PreservedModelIndexSetTest : public ::testing::Test {
protected:
    void SetUp() override { fill(model, 3, 3); }

    QModelIndex at(int row, int column = 0) { return model.index(row, column); }
    QModelIndex at(int parentRow, int row, int column) { return model.index(row, column, at(parentRow)); }

    QStandardItemModel model;
    utils::PreservedModelIndexSet set;
};

TEST_F(PreservedModelIndexSetTest, RestoresPositionsAfterRefill)
{
    set.preserveIndex(at(2, 1, 1), false);
    set.preserveIndex(at(0), false);
    set.preserveIndex(at(1, 0, 0), false);

    fill(model, 3, 3);
    // Key order: by row, then column; the ancestors only serve as parents.
    EXPECT_EQ(names(set.restoredIndexes()), (QStringList { "0", "1.0", "2.1b" }));
    // Restoring does not consume the set.
    EXPECT_EQ(names(set.restoredIndexes()), (QStringList { "0", "1.0", "2.1b" }));
}

TEST_F(PreservedModelIndexSetTest, KeysShareTheirParents)
{
    const auto* first = set.preserveIndex(at(1, 0, 0), false);
    const auto* second = set.preserveIndex(at(1, 2, 0), true);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->row, 0);
    EXPECT_EQ(second->row, 2);
    ASSERT_NE(first->parent, nullptr);
    EXPECT_EQ(first->parent, second->parent);
    EXPECT_EQ(first->parent->row, 1);
    EXPECT_EQ(first->parent->parent, nullptr);
    EXPECT_EQ(set.preserveIndex(at(1, 0, 0), false), first);
}

TEST_F(PreservedModelIndexSetTest, ExplicitEntriesStayExplicit)
{
    set.preserveIndex(at(1, 0, 0), false); // row 1 is a parent only
    EXPECT_EQ(names(set.restoredIndexes()), (QStringList { "1.0" }));

    // Keys order by row first: child row 0 before top-level row 1.
    set.preserveIndex(at(1), false);
    EXPECT_EQ(names(set.restoredIndexes()), (QStringList { "1.0", "1" }));

    set.preserveIndex(at(1), true);
    set.preserveIndex(at(1, 1, 0), false);
    EXPECT_EQ(names(set.restoredIndexes()), (QStringList { "1.0", "1", "1.1" }));

    set.preserveIndex(at(2), true);
    EXPECT_EQ(names(set.restoredIndexes()), (QStringList { "1.0", "1", "1.1" }));
}

TEST_F(PreservedModelIndexSetTest, RootComesFirst)
{
    EXPECT_EQ(set.preserveIndex(QModelIndex(), false), nullptr);
    set.preserveIndex(at(2), false);
    EXPECT_EQ(names(set.restoredIndexes()), (QStringList { "<root>", "2" }));
}

TEST_F(PreservedModelIndexSetTest, VanishedPositionsAreLeftOut)
{
    set.preserveIndex(at(0, 2, 1), false);
    set.preserveIndex(at(2, 0, 0), false);
    set.preserveIndex(at(1, 0, 0), false);
    set.preserveIndex(at(1), false);

    fill(model, 2, 2);
    // Row 2 is gone and so is its child; row 1's child 0 stays; row 0 lost child 2.
    EXPECT_EQ(names(set.restoredIndexes()), (QStringList { "1.0", "1" }));

    model.clear();
    EXPECT_TRUE(set.restoredIndexes().isEmpty());
}

TEST_F(PreservedModelIndexSetTest, ChildOfVanishedParentDoesNotMoveToTopLevel)
{
    set.preserveIndex(at(2, 1, 0), false);
    // Row 2 disappears, but the top level has a row 1 now without children.
    fill(model, 2, 0);
    EXPECT_TRUE(set.restoredIndexes().isEmpty());
}

TEST_F(PreservedModelIndexSetTest, RefusesSecondModel)
{
    QStandardItemModel other;
    fill(other, 2, 2);
    ASSERT_NE(set.preserveIndex(at(0), false), nullptr);
    EXPECT_EQ(set.preserveIndex(other.index(1, 0), false), nullptr);
    EXPECT_EQ(names(set.restoredIndexes()), (QStringList { "0" }));
}

TEST(PreservedModelIndexSet, DestroyedModelRestoresNothing)
{
    utils::PreservedModelIndexSet set;
    {
        QStandardItemModel model;
        fill(model, 2, 2);
        set.preserveIndex(QModelIndex(), false);
        set.preserveIndex(model.index(1, 0), false);
    }
    EXPECT_TRUE(set.restoredIndexes().isEmpty());

    // A destroyed model frees the set for another one.
    QStandardItemModel next;
    fill(next, 2, 2);
    EXPECT_NE(set.preserveIndex(next.index(0, 0), false), nullptr);
}

TEST(PreservedModelIndexSet, EmptySet)
{
    utils::PreservedModelIndexSet set;
    EXPECT_TRUE(set.restoredIndexes().isEmpty());
    set.preserveIndex(QModelIndex(), false);
    EXPECT_EQ(set.restoredIndexes().size(), 1);
    EXPECT_FALSE(set.restoredIndexes().front().isValid());
}

} // namespace
