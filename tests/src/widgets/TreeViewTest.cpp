// The tree view: with Control held an item's whole subtree follows its
// expansion or collapse; without, it behaves as any tree view.

#include "widgets/TreeView.h"

#include <gtest/gtest.h>

#include <QStandardItemModel>
#include <QTest>

namespace {

// a (a1 (a11), a2 (a21)), b
class TreeViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* a = new QStandardItem("a");
        auto* a1 = new QStandardItem("a1");
        a1->appendRow(new QStandardItem("a11"));
        auto* a2 = new QStandardItem("a2");
        a2->appendRow(new QStandardItem("a21"));
        a->appendRow(a1);
        a->appendRow(a2);
        model.appendRow(a);
        model.appendRow(new QStandardItem("b"));
        view.setModel(&model);
        view.resize(300, 300);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    void TearDown() override { holdControl(false); }

    QModelIndex at(std::initializer_list<int> rows) const
    {
        QModelIndex index;
        for (const int row : rows)
            index = model.index(row, 0, index);
        return index;
    }
    // The modifiers the application sees come from the window system.
    void holdControl(bool held)
    {
        if (held)
            QTest::keyPress(view.windowHandle(), Qt::Key_Control, Qt::ControlModifier);
        else
            QTest::keyRelease(view.windowHandle(), Qt::Key_Control, Qt::NoModifier);
    }
    // Clicks the expander of a top-level item.
    void clickExpander(const QModelIndex& index, Qt::KeyboardModifiers modifiers)
    {
        const QRect rect = view.visualRect(index);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, modifiers,
            QPoint(rect.left() - view.indentation() / 2, rect.center().y()));
    }
    std::vector<bool> expandedUnderA() const
    {
        return { view.isExpanded(at({ 0 })), view.isExpanded(at({ 0, 0 })), view.isExpanded(at({ 0, 1 })) };
    }

    QStandardItemModel model;
    TreeView view;
};

TEST_F(TreeViewTest, PlainClicksChangeOneItem)
{
    clickExpander(at({ 0 }), Qt::NoModifier);
    EXPECT_EQ(expandedUnderA(), (std::vector<bool> { true, false, false }));
    view.expand(at({ 0, 0 }));
    clickExpander(at({ 0 }), Qt::NoModifier);
    EXPECT_EQ(expandedUnderA(), (std::vector<bool> { false, true, false }));
}

TEST_F(TreeViewTest, ControlClicksChangeTheSubtree)
{
    clickExpander(at({ 0 }), Qt::ControlModifier);
    EXPECT_EQ(expandedUnderA(), (std::vector<bool> { true, true, true }));
    EXPECT_FALSE(view.isExpanded(at({ 1 })));
    clickExpander(at({ 0 }), Qt::ControlModifier);
    EXPECT_EQ(expandedUnderA(), (std::vector<bool> { false, false, false }));
    // A later plain expansion shows the children collapsed.
    clickExpander(at({ 0 }), Qt::NoModifier);
    EXPECT_EQ(expandedUnderA(), (std::vector<bool> { true, false, false }));
}

TEST_F(TreeViewTest, SlotActsOnlyWithControlAndAValidIndex)
{
    view.expandAll();
    view.setExpandedSlot(at({ 0 }), false);
    view.setExpandedSlot(QModelIndex(), false);
    EXPECT_EQ(expandedUnderA(), (std::vector<bool> { true, true, true }));
    holdControl(true);
    view.setExpandedSlot(QModelIndex(), false);
    EXPECT_EQ(expandedUnderA(), (std::vector<bool> { true, true, true }));
    view.setExpandedSlot(at({ 0 }), false);
    EXPECT_EQ(expandedUnderA(), (std::vector<bool> { false, false, false }));
    view.setExpandedSlot(at({ 0 }), true);
    EXPECT_EQ(expandedUnderA(), (std::vector<bool> { true, true, true }));
}

TEST_F(TreeViewTest, CollapsingByDepthAndVisitingRowsAddedMeanwhile)
{
    view.expandAll();
    view.collapseDescendants(at({ 0 }), 1);
    EXPECT_EQ(expandedUnderA(), (std::vector<bool> { true, false, false }));

    view.expandAll();
    bool added = false;
    QObject::connect(&view, &QTreeView::collapsed, [&] {
        if (added)
            return;
        added = true;
        auto* a3 = new QStandardItem("a3");
        a3->appendRow(new QStandardItem("a31"));
        model.item(0)->appendRow(a3);
        view.expand(a3->index());
    });
    view.collapseDescendants(at({ 0 }), -1);
    ASSERT_TRUE(added);
    EXPECT_EQ(expandedUnderA(), (std::vector<bool> { true, false, false }));
    EXPECT_FALSE(view.isExpanded(at({ 0, 2 })));
}

} // namespace
