// The leaves of a display layout: title, buttons, cursors, the order of
// their signals, and what stops at the display's area.

#include "LayoutTestSupport.h"

#include <QPalette>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using layouttest::ShownLayout;

DisplayLayoutGeneralLeaf* generalLeaf(const ShownLayout& shown, const char* name)
{
    return qobject_cast<DisplayLayoutGeneralLeaf*>(shown.itemOf(QString::fromLatin1(name))->leaf());
}

TEST(DisplayLayoutLeaf, TitleShowsTheNameWithoutAccelerator)
{
    const DisplayKind marked = layouttest::makeKind("MarkedTestDisplay", "&Function Summary", 1, 0.5F, 0.5F);
    ShownLayout shown;
    shown.open("A", marked);
    DisplayLayoutGeneralLeaf* leaf = generalLeaf(shown, "A");
    EXPECT_EQ(leaf->titleLabel()->text(), "Function Summary");
    leaf->setDisplay(nullptr);
    EXPECT_EQ(leaf->titleLabel()->text(), "Empty Leaf");
    EXPECT_EQ(shown.displays["A"]->widget()->parent(), nullptr);
}

QPushButton* button(const DisplayLayoutBaseLeaf* leaf, const char* toolTip)
{
    for (QPushButton* found : leaf->widget()->findChildren<QPushButton*>()) {
        if (found->toolTip() == QLatin1String(toolTip))
            return found;
    }
    return nullptr;
}

TEST(DisplayLayoutLeaf, ClosingReportsDetachBeforeCloseAndRemovesTheItem)
{
    ShownLayout shown;
    shown.open("A");
    shown.open("B");
    DisplayLayoutBaseLeaf* leaf = shown.itemOf("B")->leaf();
    QStringList order;
    DisplayPluginInterface* closedDisplay = nullptr;
    QObject::connect(leaf, &DisplayLayoutBaseLeaf::detach, [&order] { order.push_back("detach"); });
    QObject::connect(leaf, &DisplayLayoutBaseLeaf::closeDisplay, [&] {
        order.push_back("closeDisplay");
        closedDisplay = leaf->display();
    });
    QObject::connect(leaf, &DisplayLayoutBaseLeaf::undockMe, [&order] { order.push_back("undockMe"); });
    QSignalSpy detached(shown.displays["B"]->object(), SIGNAL(detached()));

    QPushButton* close = button(leaf, "Close");
    ASSERT_NE(close, nullptr);
    close->click();
    ASSERT_TRUE(displaytest::waitFor([&order] { return order.size() == 2; }));
    EXPECT_EQ(order, (QStringList { "detach", "closeDisplay" }));
    EXPECT_EQ(closedDisplay, shown.displays["B"].get());
    EXPECT_EQ(detached.size(), 1);
    EXPECT_EQ(shown.shape(), "A");
    EXPECT_EQ(shown.displays["B"]->widget()->parent(), nullptr);
}

TEST(DisplayLayoutLeaf, UndockingReportsThePlaceButNoClose)
{
    ShownLayout shown;
    shown.open("A");
    shown.open("B");
    DisplayLayoutBaseLeaf* leaf = shown.itemOf("B")->leaf();
    QStringList order;
    QList<DisplayLayoutItemPosition> stack;
    // Goes before the layout: the leaves' last signals find no receiver.
    QObject context;
    QObject::connect(leaf, &DisplayLayoutBaseLeaf::detach, &context, [&order] { order.push_back("detach"); });
    QObject::connect(
        leaf, &DisplayLayoutBaseLeaf::closeDisplay, &context, [&order] { order.push_back("closeDisplay"); });
    QObject::connect(
        leaf, &DisplayLayoutBaseLeaf::undockMe, &context, [&](const QList<DisplayLayoutItemPosition>& positions) {
            order.push_back("undockMe");
            stack = positions;
        });
    QPushButton* undock = button(leaf, "Undock");
    ASSERT_NE(undock, nullptr);
    undock->click();
    ASSERT_TRUE(displaytest::waitFor([&order] { return order.size() == 2; }));
    EXPECT_EQ(order, (QStringList { "detach", "undockMe" }));
    ASSERT_EQ(stack.size(), 1);
    EXPECT_EQ(stack[0].previous, shown.itemOf("A"));
    EXPECT_EQ(stack[0].next, nullptr);
    EXPECT_EQ(stack[0].orientation, Qt::Vertical);
    EXPECT_EQ(shown.shape(), "V(A,B)");
}

TEST(DisplayLayoutLeaf, UndockingMayRemoveTheLeafAtOnce)
{
    ShownLayout shown;
    shown.open("A");
    shown.open("B");
    DisplayLayoutBaseLeaf* leaf = shown.itemOf("B")->leaf();
    // As the view does: the display leaves the leaf and the item goes.
    QObject::connect(leaf, &DisplayLayoutBaseLeaf::undockMe, leaf, [leaf] {
        leaf->setDisplay(nullptr);
        leaf->item()->removeFromLayout();
    });
    button(leaf, "Undock")->click();
    ASSERT_TRUE(displaytest::waitFor([&shown] { return shown.shape() == "A"; }));
    EXPECT_EQ(shown.displays["B"]->widget()->parent(), nullptr);
}

TEST(DisplayLayoutLeaf, PositionStacksTravelThroughQueuedConnections)
{
    ShownLayout shown;
    shown.open("A");
    shown.open("B");
    DisplayLayoutBaseLeaf* leaf = shown.itemOf("B")->leaf();
    QObject receiver;
    QList<DisplayLayoutItemPosition> received;
    QObject::connect(
        leaf, &DisplayLayoutBaseLeaf::undockMe, &receiver,
        [&received](const QList<DisplayLayoutItemPosition>& positions) { received = positions; }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(leaf, "undock");
    ASSERT_TRUE(displaytest::waitFor([&received] { return !received.isEmpty(); }));
    EXPECT_EQ(received, shown.itemOf("B")->positionStack());
}

TEST(DisplayLayoutLeaf, ButtonsShowWhileThePointerIsOver)
{
    ShownLayout shown;
    shown.open("A");
    DisplayLayoutGeneralLeaf* leaf = generalLeaf(shown, "A");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(leaf->widget(), &leave);
    EXPECT_FALSE(leaf->buttonBox()->isVisible());
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(leaf->widget(), &enter);
    EXPECT_TRUE(leaf->buttonBox()->isVisible());
    QApplication::sendEvent(leaf->widget(), &leave);
    EXPECT_FALSE(leaf->buttonBox()->isVisible());
}

TEST(DisplayLayoutLeaf, MovabilitySwitchesTheHandCursor)
{
    ShownLayout shown;
    shown.open("A");
    DisplayLayoutGeneralLeaf* leaf = generalLeaf(shown, "A");
    const auto cursors = [leaf] {
        return QList<Qt::CursorShape> { leaf->titleLabel()->cursor().shape(), leaf->leftGrip()->cursor().shape(),
            leaf->rightGrip()->cursor().shape() };
    };
    const QList<Qt::CursorShape> hands(3, Qt::OpenHandCursor);
    const QList<Qt::CursorShape> arrows(3, Qt::ArrowCursor);
    EXPECT_EQ(cursors(), hands);
    EXPECT_EQ(leaf->contentWidget()->cursor().shape(), Qt::ArrowCursor);
    shown.layout->setMovable(false);
    EXPECT_EQ(cursors(), arrows);
    EXPECT_FALSE(leaf->isDragEnabled());
    leaf->setDraggable(true);
    EXPECT_EQ(cursors(), arrows);
    shown.layout->setMovable(true);
    EXPECT_EQ(cursors(), hands);
    leaf->setDraggable(false);
    EXPECT_EQ(cursors(), arrows);
    leaf->setDraggable(true);
    EXPECT_EQ(cursors(), hands);
}

TEST(DisplayLayoutLeaf, DraggingStartsOnlyFromTheHandles)
{
    ShownLayout shown;
    shown.open("A");
    DisplayLayoutGeneralLeaf* leaf = generalLeaf(shown, "A");
    auto* watcher = leaf->findChild<DragWatcher*>();
    ASSERT_NE(watcher, nullptr);
    QSignalSpy moves(watcher, &DragWatcher::moveWithLeftButtonPressed);
    QSignalSpy presses(watcher, &DragWatcher::mousePressed);

    QWidget* area = shown.displays["A"]->widget();
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(presses.size(), 1) << "a press in the display's area activates the display";
    QTest::mouseMove(area, QPoint(40, 40));
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(moves.size(), 0);

    QTest::mousePress(leaf->titleLabel(), Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseMove(leaf->titleLabel(), QPoint(6, 4));
    EXPECT_GE(moves.size(), 1);
    QTest::mouseRelease(leaf->titleLabel(), Qt::LeftButton, {}, QPoint(6, 4));

    moves.clear();
    shown.layout->setMovable(false);
    QTest::mousePress(leaf->titleLabel(), Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseMove(leaf->titleLabel(), QPoint(6, 4));
    QTest::mouseRelease(leaf->titleLabel(), Qt::LeftButton, {}, QPoint(6, 4));
    EXPECT_EQ(moves.size(), 0);
}

TEST(DisplayLayoutLeaf, PaletteChangeSwapsTheButtonIcons)
{
    ShownLayout shown;
    shown.open("A");
    DisplayLayoutBaseLeaf* leaf = shown.itemOf("A")->leaf();
    const QList<QPushButton*> buttons = leaf->widget()->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 2);
    ASSERT_FALSE(buttons[0]->icon().isNull());
    const qint64 light = buttons[0]->icon().cacheKey();
    QPalette dark = leaf->widget()->palette();
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, Qt::white);
    leaf->widget()->setPalette(dark);
    EXPECT_NE(buttons[0]->icon().cacheKey(), light);
    leaf->widget()->setPalette(QPalette());
    EXPECT_EQ(buttons[0]->icon().cacheKey(), light);
}

TEST(DisplayLayoutLeaf, TimelineLeafHidesTheButtonsOfTheTimeAxis)
{
    struct Row {
        const DisplayKind* kind;
        bool showsButtons;
        bool lowMinimum;
    };
    for (const Row& row :
        { Row { &layouttest::chartKind(), true, false }, Row { &layouttest::timeAxisKind(), false, true } }) {
        ShownLayout shown;
        shown.open("A", *row.kind, {}, true);
        auto* leaf = qobject_cast<DisplayLayoutTimelineLeaf*>(shown.itemOf("A")->leaf());
        ASSERT_NE(leaf, nullptr);
        EXPECT_EQ(leaf->sideBar()->minimumHeight() == 0, row.lowMinimum);
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(leaf->widget(), &enter);
        EXPECT_EQ(leaf->buttonBox()->isVisible(), row.showsButtons);
        EXPECT_EQ(leaf->upperGrip()->isVisible(), row.showsButtons);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(leaf->widget(), &leave);
        EXPECT_FALSE(leaf->buttonBox()->isVisible());
        leaf->setDecorationsVisible(false);
        EXPECT_FALSE(leaf->lowerGrip()->isVisible());
        leaf->setDecorationsVisible(true);
        EXPECT_TRUE(leaf->lowerGrip()->isVisible());
    }
}

TEST(DisplayLayoutLeaf, ClosingShowsTheButtonsOfTheLeafNowUnderThePointer)
{
    ShownLayout shown;
    shown.open("A");
    shown.open("B");
    DisplayLayoutGeneralLeaf* upper = generalLeaf(shown, "A");
    QWidget* lower = shown.itemOf("B")->widget();
    QCursor::setPos(lower->mapToGlobal(QPoint(5, 5)));
    if (!lower->rect().contains(lower->mapFromGlobal(QCursor::pos())))
        GTEST_SKIP() << "the platform cannot place the pointer";
    shown.itemOf("B")->leaf()->close();
    EXPECT_TRUE(upper->buttonBox()->isVisible());
}

TEST(DisplayLayoutLeaf, DecorationsHideAndComeBack)
{
    ShownLayout shown;
    shown.open("A");
    DisplayLayoutGeneralLeaf* leaf = generalLeaf(shown, "A");
    leaf->setDecorationsVisible(false);
    EXPECT_FALSE(leaf->titleLabel()->isVisible());
    EXPECT_FALSE(leaf->leftGrip()->isVisible());
    leaf->setDecorationsVisible(true);
    EXPECT_TRUE(leaf->titleLabel()->isVisible());
    leaf->showButtons();
    for (QPushButton* button : leaf->widget()->findChildren<QPushButton*>())
        EXPECT_TRUE(button->isVisible());
}

} // namespace
