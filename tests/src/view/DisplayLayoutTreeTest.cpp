// The display layout tree: placing displays, moving, closing, collapsing
// and merging splitters, and the sizes of the panes.

#include "LayoutTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <ostream>
#include <vector>

namespace {

using layouttest::ShownLayout;

struct TreeCase {
    const char* name;
    std::function<void(ShownLayout&)> steps;
    const char* shape;
};

void PrintTo(const TreeCase& row, std::ostream* out)
{
    *out << row.name;
}

// Moves the display named source next to or into the item of target.
void move(ShownLayout& shown, const QString& source, const QString& target, int index, int orientation)
{
    shown.itemOf(target)->insertItem(index, shown.itemOf(source), orientation, 0.5F, 0.5F);
    ShownLayout::settle();
}

void close(ShownLayout& shown, const QString& name)
{
    shown.itemOf(name)->leaf()->close();
    ShownLayout::settle();
}

// V(A,H(B,V(C,D))), built as a user would by opening and dragging.
void nested(ShownLayout& shown)
{
    for (const char* name : { "A", "B", "C" })
        shown.open(QString::fromLatin1(name));
    move(shown, "C", "B", 1, Qt::Horizontal);
    shown.open("D");
    move(shown, "D", "C", 1, Qt::Vertical);
}

class DisplayLayoutTreeCases : public testing::TestWithParam<TreeCase> { };

TEST_P(DisplayLayoutTreeCases, GivesTheExpectedTree)
{
    ShownLayout shown;
    GetParam().steps(shown);
    EXPECT_EQ(shown.shape(), QString::fromLatin1(GetParam().shape));
    EXPECT_EQ(shown.layout->root()->childCount(), shown.shape() == "-" ? 0 : 1);
    EXPECT_TRUE(ShownLayout::consistent(shown.layout->root()));
}

const TreeCase treeCases[] = {
    { "Empty", [](ShownLayout&) {}, "-" },
    { "FirstDisplayIsTheTopItem", [](ShownLayout& s) { s.open("A"); }, "A" },
    { "SecondGoesBelow", [](ShownLayout& s) { s.open("A"), s.open("B"); }, "V(A,B)" },
    { "ThirdIsAppended", [](ShownLayout& s) { s.open("A"), s.open("B"), s.open("C"); }, "V(A,B,C)" },
    { "ContainerGoesLeftOfEverything",
        [](ShownLayout& s) {
            s.open("A"), s.open("B");
            s.open("T", layouttest::containerKind());
        },
        "H(T,V(A,B))" },
    { "ChartGoesToTheSideAwayFromTheContainer",
        [](ShownLayout& s) {
            s.open("A"), s.open("B");
            s.open("T", layouttest::containerKind());
            s.open("C");
        },
        "H(T,V(A,B,C))" },
    { "TimeAxisPlacementGoesFirst",
        [](ShownLayout& s) {
            s.open("A"), s.open("B");
            s.open("X", layouttest::timeAxisKind());
        },
        "V(X,A,B)" },
    { "SummaryGoesNextToItsKind",
        [](ShownLayout& s) {
            s.open("S", layouttest::summaryKind());
            s.open("A");
            s.open("R", layouttest::summaryKind());
        },
        "V(H(S,R),A)" },
    { "SplitLeftWrapsTheTarget",
        [](ShownLayout& s) { s.open("A"), s.open("B"), s.open("C"), move(s, "C", "A", 0, Qt::Horizontal); },
        "V(H(C,A),B)" },
    { "SplitRightOfTheTopLeaf", [](ShownLayout& s) { s.open("A"), s.open("B"), move(s, "B", "A", 1, Qt::Horizontal); },
        "H(A,B)" },
    { "MoveWithinTheSplitter",
        [](ShownLayout& s) {
            s.open("A"), s.open("B"), s.open("C");
            s.top()->insertItem(0, s.itemOf("C"), Qt::Vertical, 0.5F, 0.5F);
        },
        "V(C,A,B)" },
    { "MoveToTheEndOfTheSplitter",
        [](ShownLayout& s) {
            s.open("A"), s.open("B"), s.open("C");
            s.top()->insertItem(3, s.itemOf("A"), Qt::Vertical, 0.5F, 0.5F);
        },
        "V(B,C,A)" },
    { "Nested", nested, "V(A,H(B,V(C,D)))" },
    { "CloseOneOfThree", [](ShownLayout& s) { s.open("A"), s.open("B"), s.open("C"), close(s, "B"); }, "V(A,C)" },
    { "CloseOneOfTwoCollapses", [](ShownLayout& s) { s.open("A"), s.open("B"), close(s, "A"); }, "B" },
    { "CloseTheLast", [](ShownLayout& s) { s.open("A"), close(s, "A"); }, "-" },
    { "OpenAfterClosingTheLast", [](ShownLayout& s) { s.open("A"), close(s, "A"), s.open("B"); }, "B" },
    { "CollapseLeavesNestedSameOrientation", [](ShownLayout& s) { nested(s), close(s, "B"); }, "V(A,V(C,D))" },
    { "WrappingMergesNestedSameOrientation",
        [](ShownLayout& s) {
            nested(s), close(s, "B");
            s.open("E");
            move(s, "E", "A", 0, Qt::Horizontal);
        },
        "V(H(E,A),C,D)" },
    { "MoveOutCollapsesTheOldParent",
        [](ShownLayout& s) {
            nested(s);
            move(s, "D", "A", 0, Qt::Vertical);
        },
        "V(D,A,H(B,C))" },
    { "MovingIntoItselfChangesNothing",
        [](ShownLayout& s) {
            s.open("A"), s.open("B");
            move(s, "A", "A", 1, Qt::Horizontal);
        },
        "V(A,B)" },
};

INSTANTIATE_TEST_SUITE_P(Operations, DisplayLayoutTreeCases, testing::ValuesIn(treeCases),
    [](const testing::TestParamInfo<TreeCase>& info) { return std::string(info.param.name); });

int sum(const QList<int>& sizes)
{
    return std::accumulate(sizes.begin(), sizes.end(), 0);
}

TEST(DisplayLayoutTree, SecondDisplayHalvesTheHeight)
{
    ShownLayout shown;
    shown.open("A");
    shown.open("B");
    const QList<int> sizes = shown.top()->splitter()->sizes();
    ASSERT_EQ(sizes.size(), 2);
    EXPECT_NEAR(sizes[0], sizes[1], 2);
    EXPECT_GT(sizes[0], 200);
}

TEST(DisplayLayoutTree, NewPaneTakesItsShareAndTheOthersShrinkInProportion)
{
    ShownLayout shown;
    shown.open("A");
    shown.open("B");
    QSplitter* splitter = shown.top()->splitter();
    const int total = sum(splitter->sizes());
    splitter->setSizes({ total * 2 / 3, total / 3 });
    ShownLayout::settle();
    const QList<int> before = splitter->sizes();

    shown.open("C");
    const QList<int> after = splitter->sizes();
    ASSERT_EQ(after.size(), 3);
    // C's share is 0.5 against 1.0 for A and B together.
    EXPECT_NEAR(after[2], sum(after) / 3, 3);
    EXPECT_NEAR(double(after[0]) / after[1], double(before[0]) / before[1], 0.05);
}

TEST(DisplayLayoutTree, MovingWithinTheSplitterKeepsEveryPaneSize)
{
    ShownLayout shown;
    shown.open("A");
    shown.open("B");
    shown.open("C");
    QSplitter* splitter = shown.top()->splitter();
    const int total = sum(splitter->sizes());
    splitter->setSizes({ total / 2, total / 3, total - total / 2 - total / 3 });
    ShownLayout::settle();
    const QList<int> before = splitter->sizes();

    shown.top()->insertItem(0, shown.itemOf("C"), Qt::Vertical, 0.5F, 0.5F);
    ShownLayout::settle();
    EXPECT_EQ(shown.shape(), "V(C,A,B)");
    EXPECT_EQ(splitter->sizes(), (QList<int> { before[2], before[0], before[1] }));
}

TEST(DisplayLayoutTree, SplittingGivesPanesTheirRelativeShares)
{
    const DisplayKind wide = layouttest::makeKind("WideTestDisplay", "Wide", 1, 0.25F, 0.5F);
    ShownLayout shown;
    shown.open("A");
    shown.open("W", wide);
    shown.itemOf("A")->insertItem(1, shown.itemOf("W"), Qt::Horizontal, 0.25F, 0.5F);
    ShownLayout::settle();
    ASSERT_EQ(shown.shape(), "H(A,W)");
    const QList<int> sizes = shown.top()->splitter()->sizes();
    // 0.25 against A's 0.5.
    EXPECT_NEAR(double(sizes[1]) / sum(sizes), 1.0 / 3, 0.02);
}

TEST(DisplayLayoutTree, TimeAxisKeepsItsHeightWhenTheWindowGrows)
{
    ShownLayout shown;
    shown.open("A");
    shown.open("X", layouttest::timeAxisKind());
    ASSERT_EQ(shown.shape(), "V(X,A)");
    QSplitter* splitter = shown.top()->splitter();
    EXPECT_EQ(shown.itemOf("X")->stretchFactor(), 0);
    EXPECT_EQ(splitter->widget(0)->sizePolicy().verticalStretch(), 0);
    EXPECT_EQ(splitter->widget(1)->sizePolicy().verticalStretch(), 1);
    const int axisHeight = splitter->sizes()[0];
    shown.window.resize(800, 900);
    ShownLayout::settle();
    EXPECT_EQ(splitter->sizes()[0], axisHeight);
}

TEST(DisplayLayoutTree, UndockedDisplayComesBackToItsPlace)
{
    struct Row {
        const char* closed;
        const char* shape;
    };
    // The display goes after its former previous neighbour if that is still
    // there, else before its former next one, else at the next level out.
    for (const Row& row : { Row { "", "V(A,H(B,V(C,X)),D)" }, Row { "C", "V(A,H(B,X),D)" } }) {
        ShownLayout shown;
        shown.open("A");
        shown.open("B");
        shown.open("C");
        move(shown, "C", "B", 1, Qt::Horizontal);
        shown.open("X");
        move(shown, "X", "C", 1, Qt::Vertical);
        shown.open("D");
        ASSERT_EQ(shown.shape(), "V(A,H(B,V(C,X)),D)");
        const QList<DisplayLayoutItemPosition> stack = shown.itemOf("X")->positionStack();
        ASSERT_EQ(stack.size(), 3);
        EXPECT_EQ(stack[0].previous, shown.itemOf("C"));
        EXPECT_EQ(stack[0].next, nullptr);
        EXPECT_EQ(stack[0].orientation, Qt::Vertical);
        close(shown, "X");
        if (*row.closed)
            close(shown, row.closed);
        shown.displays.erase("X");
        shown.open("X", layouttest::chartKind(), stack);
        EXPECT_EQ(shown.shape(), QString::fromLatin1(row.shape)) << row.closed;
        EXPECT_TRUE(ShownLayout::consistent(shown.layout->root()));
    }
}

TEST(DisplayLayoutTree, StackWithOnlyDeletedItemsFallsBackToThePlacement)
{
    ShownLayout shown;
    shown.open("A");
    shown.open("B");
    const QList<DisplayLayoutItemPosition> stack = shown.itemOf("B")->positionStack();
    close(shown, "B");
    close(shown, "A");
    shown.open("C");
    shown.open("D", layouttest::chartKind(), stack);
    EXPECT_EQ(shown.shape(), "V(C,D)");
}

TEST(DisplayLayoutTree, ContainerLayoutStacksVerticallyAndRefusesDeepPlaces)
{
    ShownLayout shown;
    shown.layout->setMaximumDepth(2);
    shown.layout->setPermittedOrientations(Qt::Vertical);
    shown.open("A", layouttest::chartKind(), {}, true);
    shown.open("B", layouttest::chartKind(), {}, true);
    shown.open("C", layouttest::containerKind(), {}, true);
    EXPECT_EQ(shown.shape(), "V(C,A,B)");
    // A leaf at depth 2 is refused in favour of an outer entry.
    const DisplayLayoutItemPosition inner { shown.itemOf("A"), nullptr, Qt::Horizontal };
    const DisplayLayoutItemPosition outer { nullptr, shown.top(), Qt::Vertical };
    shown.open("D", layouttest::chartKind(), { inner, outer }, true);
    EXPECT_EQ(shown.shape(), "V(D,C,A,B)");
    // The only candidate is used anyway, with the permitted orientation.
    shown.open("E", layouttest::chartKind(), { inner }, true);
    EXPECT_EQ(shown.shape(), "V(D,C,A,E,B)");
}

TEST(DisplayLayoutTree, ListsLeavesAndDisplaysDepthFirst)
{
    ShownLayout shown;
    nested(shown);
    QStringList names;
    for (DisplayPluginInterface* display : shown.layout->displays())
        names.push_back(display->object()->objectName());
    EXPECT_EQ(names, (QStringList { "A", "B", "C", "D" }));
    EXPECT_EQ(shown.layout->leaves().size(), 4);
    EXPECT_EQ(shown.itemOf("C")->subtreeDepth(), 4);
    EXPECT_EQ(shown.top()->subtreeDepth(), 4);
    EXPECT_TRUE(shown.top()->contains(shown.itemOf("D")));
    EXPECT_FALSE(shown.itemOf("D")->contains(shown.top()));
}

TEST(DisplayLayoutTree, FindsTheItemUnderAGlobalPoint)
{
    ShownLayout shown;
    shown.open("A");
    shown.open("B");
    for (const char* name : { "A", "B" }) {
        const QWidget* frame = shown.itemOf(name)->widget();
        EXPECT_EQ(shown.layout->root()->itemAt(frame->mapToGlobal(QPoint(0, 0))), shown.itemOf(name));
        EXPECT_EQ(shown.layout->root()->itemAt(frame->mapToGlobal(QPoint(frame->width() - 1, frame->height() - 1))),
            shown.itemOf(name));
    }
    EXPECT_EQ(shown.layout->root()->itemAt(shown.window.mapToGlobal(QPoint(-5, -5))), nullptr);
}

TEST(DisplayLayoutTree, MovingASplitterMarksTheSettingsModified)
{
    ShownLayout shown;
    shown.open("A");
    shown.open("B");
    EXPECT_FALSE(shown.settings.isModified());
    QSignalSpy changes(&shown.settings, &BaseSettings::change);
    QSplitter* splitter = shown.top()->splitter();
    emit splitter->splitterMoved(100, 1);
    EXPECT_TRUE(shown.settings.isModified());
    EXPECT_EQ(changes.size(), 1);
}

TEST(DisplayLayoutTree, RestrictingOrientationsTurnsTheSubtree)
{
    ShownLayout shown;
    shown.open("A");
    shown.open("B");
    move(shown, "B", "A", 1, Qt::Horizontal);
    ASSERT_EQ(shown.shape(), "H(A,B)");
    shown.layout->setPermittedOrientations(Qt::Vertical);
    EXPECT_EQ(shown.shape(), "V(A,B)");
    EXPECT_EQ(shown.top()->splitter()->orientation(), Qt::Vertical);
}

TEST(DisplayLayoutTree, DeletingTheLayoutClosesEveryDisplay)
{
    ShownLayout shown;
    shown.open("A");
    shown.open("B");
    int closed = 0;
    for (DisplayLayoutBaseLeaf* leaf : shown.layout->leaves())
        QObject::connect(leaf, &DisplayLayoutBaseLeaf::closeDisplay, [&closed] { ++closed; });
    shown.layout.reset();
    EXPECT_EQ(closed, 2);
    for (const auto& [name, display] : shown.displays)
        EXPECT_EQ(display->widget()->parent(), nullptr) << name.toStdString();
}

} // namespace
