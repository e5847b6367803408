// Dropping a dragged leaf: the target and zone under the pointer, moving,
// duplicating with Ctrl, the drops that change nothing, and Escape. The
// drop logic is driven directly; DisplayLayoutDragTest runs a real drag.

#include "LayoutTestSupport.h"

#include "view/DisplayLayoutDraggingWidget.h"

#include <QImage>
#include <QKeyEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

using layouttest::ShownLayout;
using Zone = DisplayLayoutDraggingWidget::Zone;

// A point of the display's frame, in global coordinates.
QPoint in(const ShownLayout& shown, const char* name, int x, int y)
{
    return shown.itemOf(QString::fromLatin1(name))->widget()->mapToGlobal(QPoint(x, y));
}

// A point of the whole layout area.
QPoint area(const ShownLayout& shown, int x, int y)
{
    return shown.layout->widget()->mapToGlobal(QPoint(x, y));
}

struct DropCase {
    const char* name;
    const char* source;
    std::function<QPoint(const ShownLayout&)> pointer;
    Qt::KeyboardModifiers modifiers;
    // Empty when no target is shown.
    const char* target;
    int zone;
    bool applied;
    const char* shape;
};

void PrintTo(const DropCase& row, std::ostream* out)
{
    *out << row.name;
}

// V(A,B,C) in 800 × 600, each about 200 high.
const DropCase dropCases[] = {
    { "OverItselfKeepsItsPlace", "B", [](const ShownLayout& s) { return in(s, "B", 400, 80); }, {}, "B", Zone::Whole,
        false, "V(A,B,C)" },
    { "LeftHalfOfAnother", "B", [](const ShownLayout& s) { return in(s, "A", 100, 100); }, {}, "A", Zone::Left, true,
        "V(H(B,A),C)" },
    { "RightHalfOfAnother", "B", [](const ShownLayout& s) { return in(s, "A", 700, 100); }, {}, "A", Zone::Right, true,
        "V(H(A,B),C)" },
    { "UpperHalfOfAnother", "C", [](const ShownLayout& s) { return in(s, "A", 400, 50); }, {}, "A", Zone::Top, true,
        "V(C,A,B)" },
    { "LowerHalfOfAnother", "A", [](const ShownLayout& s) { return in(s, "C", 400, 150); }, {}, "C", Zone::Bottom, true,
        "V(B,C,A)" },
    { "LeftEdgeOfTheLayout", "B", [](const ShownLayout& s) { return area(s, 30, 300); }, {}, "top", Zone::Left, true,
        "H(B,V(A,C))" },
    { "JustInsideTheEdge", "B", [](const ShownLayout& s) { return area(s, 31, 300); }, {}, "B", Zone::Whole, false,
        "V(A,B,C)" },
    { "RightEdgeOfTheLayout", "B", [](const ShownLayout& s) { return area(s, 790, 300); }, {}, "top", Zone::Right, true,
        "H(V(A,C),B)" },
    { "BottomEdgeOfTheLayout", "A", [](const ShownLayout& s) { return area(s, 400, 590); }, {}, "top", Zone::Bottom,
        true, "V(B,C,A)" },
    { "CornerGoesLeft", "B", [](const ShownLayout& s) { return area(s, 5, 5); }, {}, "top", Zone::Left, true,
        "H(B,V(A,C))" },
    { "BandReachesBeyondTheArea", "B", [](const ShownLayout& s) { return area(s, 10, -200); }, {}, "top", Zone::Left,
        true, "H(B,V(A,C))" },
    { "NowhereFallsBackToTheSource", "B", [](const ShownLayout& s) { return area(s, 400, -200); }, {}, "B", Zone::Whole,
        false, "V(A,B,C)" },
    { "CtrlMovesWhenNothingCanBeCopied", "B", [](const ShownLayout& s) { return area(s, 400, -200); },
        Qt::ControlModifier, "B", Zone::Whole, false, "V(A,B,C)" },
    { "CtrlAndShiftMoves", "B", [](const ShownLayout& s) { return in(s, "A", 100, 100); },
        Qt::ControlModifier | Qt::ShiftModifier, "A", Zone::Left, true, "V(H(B,A),C)" },
};

class DisplayLayoutDropCases : public testing::TestWithParam<DropCase> { };

TEST_P(DisplayLayoutDropCases, LandWhereTheBoxShows)
{
    const DropCase& row = GetParam();
    ShownLayout shown;
    for (const char* name : { "A", "B", "C" })
        shown.open(QString::fromLatin1(name));
    shown.settings.setModified(false);
    DisplayLayoutDraggingWidget* overlay = shown.layout->root()->draggingWidget();
    overlay->begin(shown.itemOf(QString::fromLatin1(row.source)));
    overlay->track(row.pointer(shown), row.modifiers);

    const QString expected = QString::fromLatin1(row.target);
    if (expected.isEmpty()) {
        EXPECT_FALSE(overlay->target());
    } else {
        ASSERT_TRUE(overlay->target());
        const DisplayLayoutItem* item = expected == "top" ? shown.top() : shown.itemOf(expected);
        EXPECT_EQ(overlay->target()->item, item);
        EXPECT_EQ(overlay->target()->zone, row.zone);
    }
    EXPECT_FALSE(overlay->isDuplicating()) << "nothing can be copied without a view that opens copies";
    EXPECT_EQ(overlay->end(false), row.applied);
    ShownLayout::settle();
    EXPECT_EQ(shown.shape(), QString::fromLatin1(row.shape));
    EXPECT_TRUE(ShownLayout::consistent(shown.layout->root()));
}

INSTANTIATE_TEST_SUITE_P(Pointer, DisplayLayoutDropCases, testing::ValuesIn(dropCases),
    [](const testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

TEST(DisplayLayoutDrop, ZoneIsTheHalfWhoseCentreIsNearest)
{
    ShownLayout shown(QSize(400, 400));
    shown.open("A");
    shown.open("B");
    DisplayLayoutDraggingWidget* overlay = shown.layout->root()->draggingWidget();
    overlay->begin(shown.itemOf("B"));
    const QRect frame(shown.itemOf("A")->widget()->mapToGlobal(QPoint(0, 0)), shown.itemOf("A")->widget()->size());
    // The box covers the half that is chosen.
    overlay->track(frame.center() + QPoint(-60, 0), {});
    ASSERT_TRUE(overlay->target());
    EXPECT_EQ(overlay->target()->zone, Zone::Left);
    EXPECT_EQ(
        overlay->target()->rect, QRect(frame.topLeft(), QPoint(frame.left() + frame.width() / 2, frame.bottom())));
    overlay->track(frame.center() + QPoint(0, 20), {});
    EXPECT_EQ(overlay->target()->zone, Zone::Bottom);
    // At the centre of a wide display the upper half's centre is nearest.
    overlay->track(QPoint((frame.left() + frame.right()) / 2, (frame.top() + frame.bottom()) / 2), {});
    EXPECT_EQ(overlay->target()->zone, Zone::Top);
    overlay->end(true);
}

TEST(DisplayLayoutDrop, PermittedOrientationsLimitTheHalves)
{
    ShownLayout shown;
    shown.layout->setPermittedOrientations(Qt::Vertical);
    shown.open("A");
    shown.open("B");
    DisplayLayoutDraggingWidget* overlay = shown.layout->root()->draggingWidget();
    overlay->begin(shown.itemOf("B"));
    overlay->track(in(shown, "A", 100, 150), {});
    ASSERT_TRUE(overlay->target());
    EXPECT_EQ(overlay->target()->zone, Zone::Bottom);
    overlay->end(true);

    shown.itemOf("B")->setPermittedOrientations(0);
    overlay->begin(shown.itemOf("B"));
    overlay->track(in(shown, "A", 100, 150), {});
    ASSERT_TRUE(overlay->target());
    EXPECT_EQ(overlay->target()->item, shown.itemOf("B")) << "the box stays on the source";
    EXPECT_FALSE(overlay->end(false));
}

TEST(DisplayLayoutDrop, ALeafCannotBeDroppedIntoItself)
{
    ShownLayout shown;
    shown.open("A");
    DisplayLayoutDraggingWidget* overlay = shown.layout->root()->draggingWidget();
    for (const QPoint& pointer : { in(shown, "A", 400, 300), area(shown, 5, 300), area(shown, 400, 595) }) {
        overlay->begin(shown.itemOf("A"));
        overlay->track(pointer, {});
        EXPECT_FALSE(overlay->end(false));
        EXPECT_EQ(shown.shape(), "A");
    }
    EXPECT_FALSE(shown.settings.isModified());
}

// Opens V(A,B) and drags B over the left half of A.
DisplayLayoutDraggingWidget* dragBOverA(ShownLayout& shown)
{
    shown.open("A");
    shown.open("B");
    DisplayLayoutDraggingWidget* overlay = shown.layout->root()->draggingWidget();
    overlay->begin(shown.itemOf("B"));
    overlay->track(in(shown, "A", 100, 100), {});
    return overlay;
}

TEST(DisplayLayoutDrop, EscapeCancelsTheDrop)
{
    ShownLayout shown;
    DisplayLayoutDraggingWidget* overlay = dragBOverA(shown);
    ASSERT_TRUE(overlay->target());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&shown.window, &escape);
    EXPECT_FALSE(overlay->end(false));
    EXPECT_EQ(shown.shape(), "V(A,B)");
    // The next drag starts afresh.
    overlay->begin(shown.itemOf("B"));
    overlay->track(in(shown, "A", 100, 100), {});
    EXPECT_TRUE(overlay->end(false));
    EXPECT_EQ(shown.shape(), "H(B,A)");
}

TEST(DisplayLayoutDrop, TimelinesAreReorderedAmongTimelines)
{
    struct Row {
        int y;
        const char* shape;
    };
    for (const Row& row : { Row { 150, "V(A,C,B)" }, Row { 30, "V(C,A,B)" } }) {
        ShownLayout shown;
        shown.layout->setPermittedOrientations(Qt::Vertical);
        shown.layout->setMaximumDepth(2);
        for (const char* name : { "A", "B", "C" })
            shown.open(QString::fromLatin1(name), layouttest::chartKind(), {}, true);
        DisplayLayoutDraggingWidget* overlay = shown.layout->root()->draggingWidget();
        overlay->begin(shown.itemOf("C"));
        // No edge stripes for timelines: y 30 is in A's upper half.
        overlay->track(in(shown, "A", 20, row.y), {});
        EXPECT_TRUE(overlay->end(false));
        EXPECT_EQ(shown.shape(), QString::fromLatin1(row.shape)) << row.y;
    }
}

struct Opened {
    DisplayPluginInterface* display = nullptr;
    TraceDb* trace = nullptr;
    QList<DisplayLayoutItemPosition> positions;
};

TEST(DisplayLayoutDrop, CtrlOpensACopyWithTheSourceSettings)
{
    ShownLayout shown;
    shown.open("A");
    shown.open("B");
    shown.displays["B"]->settings()->setValue("flag", true);
    Opened opened;
    shown.layout->setDisplayOpener([&shown, &opened](std::unique_ptr<DisplayPluginInterface> display, TraceDb* trace,
                                       const QList<DisplayLayoutItemPosition>& positions) {
        opened = { display.get(), trace, positions };
        // As a view does: the copy gets the defaults of its kind first.
        display->settings()->setValue("flag", false);
        const auto [width, height] = display->relativeSize();
        DisplayLayoutItem* item = shown.layout->insertDisplay(
            displayClassName(display.get()), display->placement(), positions, width, height);
        auto* leaf = new DisplayLayoutGeneralLeaf(item, true);
        item->setLeaf(leaf);
        display->object()->setObjectName("copy");
        leaf->setDisplay(display.get());
        shown.displays["copy"] = std::move(display);
    });
    DisplayLayoutDraggingWidget* overlay = shown.layout->root()->draggingWidget();
    overlay->begin(shown.itemOf("B"));
    overlay->track(in(shown, "A", 100, 100), Qt::ControlModifier);
    EXPECT_TRUE(overlay->isDuplicating());
    EXPECT_EQ(overlay->dropText(), "Drop to duplicate here.\nRelease Ctrl to move instead.");
    overlay->track(in(shown, "A", 100, 100), {});
    EXPECT_EQ(overlay->dropText(), "Drop to move here.\nHold Ctrl to duplicate instead.");
    // With Ctrl, a place without displays shows no box.
    overlay->track(area(shown, 400, -200), Qt::ControlModifier);
    EXPECT_FALSE(overlay->target());
    overlay->track(in(shown, "A", 100, 100), Qt::ControlModifier);
    EXPECT_TRUE(overlay->end(false));
    ShownLayout::settle();

    ASSERT_NE(opened.display, nullptr);
    EXPECT_EQ(displayClassName(opened.display), "ChartTestDisplay");
    EXPECT_EQ(opened.trace, shown.displays["B"]->traceDb());
    ASSERT_FALSE(opened.positions.isEmpty());
    EXPECT_EQ(opened.positions[0].previous, nullptr);
    EXPECT_EQ(opened.positions[0].next, shown.itemOf("A"));
    EXPECT_EQ(opened.positions[0].orientation, Qt::Horizontal);
    EXPECT_EQ(shown.shape(), "V(H(copy,A),B)");
    EXPECT_TRUE(shown.displays["copy"]->settings()->value<bool>("flag"));
}

TEST(DisplayLayoutDrop, UniqueDisplaysAreNeverCopied)
{
    static const DisplayKind unique = [] {
        DisplayKind kind = layouttest::makeKind("UniqueTestDisplay", "Legend", 1, 0.5F, 0.5F);
        kind.unique = true;
        return kind;
    }();
    ShownLayout shown;
    shown.open("A");
    shown.open("U", unique);
    shown.layout->setDisplayOpener([](std::unique_ptr<DisplayPluginInterface>, TraceDb*,
                                       const QList<DisplayLayoutItemPosition>&) { FAIL() << "a copy was opened"; });
    DisplayLayoutDraggingWidget* overlay = shown.layout->root()->draggingWidget();
    overlay->begin(shown.itemOf("U"));
    overlay->track(in(shown, "A", 100, 100), Qt::ControlModifier);
    EXPECT_FALSE(overlay->isDuplicating());
    EXPECT_EQ(overlay->dropText(), "Drop to move here.");
    EXPECT_TRUE(overlay->end(false));
    EXPECT_EQ(shown.shape(), "H(U,A)");
}

TEST(DisplayLayoutDrop, PaintsTheBoxOnlyWhileDragging)
{
    ShownLayout shown;
    DisplayLayoutDraggingWidget* overlay = dragBOverA(shown);
    // Inside the box, away from its text and its rounded corners.
    const QPoint inside = overlay->mapFromGlobal(overlay->target()->rect.topLeft() + QPoint(12, 12));
    const QImage dragging = overlay->grab().toImage();
    const QColor box = dragging.pixelColor(inside * dragging.devicePixelRatio());
    EXPECT_GT(box.blue(), 150);
    EXPECT_LT(box.red(), 120);
    overlay->end(true);
    const QImage idle = overlay->grab().toImage();
    EXPECT_NE(idle.pixelColor(inside * idle.devicePixelRatio()), box);
}

TEST(DisplayLayoutDrop, MarksTheLayoutChangedOnlyWhenADragChangedIt)
{
    ShownLayout shown;
    shown.open("A");
    shown.open("B");
    shown.settings.setModified(false);
    // A drag that does not start (no leaf) or a second one changes nothing.
    shown.top()->startDrag();
    EXPECT_FALSE(shown.settings.isModified());
}

} // namespace
