// Hover-enabled shortcuts: of two owners in one window, the Find keys reach
// the one under the pointer, and none when the pointer is outside both.

#include "shared/trace/HoverEnabledShortcut.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QTest>
#include <QWidget>

#include <memory>

namespace {

// An owner set up as every display sets up its find shortcut.
class FindOwner : public QWidget {
public:
    explicit FindOwner(QWidget* parent)
        : QWidget(parent)
        , shortcut(new HoverEnabledShortcut(QKeySequence::Find, this))
    {
        QObject::connect(shortcut, &QShortcut::activated, [this] { ++finds; });
        installEventFilter(shortcut);
        shortcut->setEnabled(false);
        setMinimumSize(50, 50);
    }

    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::Enter)
            ++enters;
        if (e->type() == QEvent::Leave)
            ++leaves;
        return QWidget::event(e);
    }

    HoverEnabledShortcut* shortcut;
    int finds = 0;
    int enters = 0;
    int leaves = 0;
};

void enter(QWidget* widget)
{
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(widget, &event);
}

void leave(QWidget* widget)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

TEST(HoverEnabledShortcutTest, FindReachesTheOwnerUnderThePointerOnly)
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* left = new FindOwner(&window);
    auto* right = new FindOwner(&window);
    layout->addWidget(left);
    layout->addWidget(right);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QTest::keySequence(&window, QKeySequence::Find);
    EXPECT_EQ(left->finds + right->finds, 0);

    enter(right);
    QTest::keySequence(&window, QKeySequence::Find);
    EXPECT_EQ(left->finds, 0);
    EXPECT_EQ(right->finds, 1);

    leave(right);
    enter(left);
    QTest::keySequence(&window, QKeySequence::Find);
    EXPECT_EQ(left->finds, 1);
    EXPECT_EQ(right->finds, 1);

    leave(left);
    QTest::keySequence(&window, QKeySequence::Find);
    EXPECT_EQ(left->finds + right->finds, 2);

    // The owners saw their own Enter and Leave events.
    EXPECT_EQ(left->enters, 1);
    EXPECT_EQ(left->leaves, 1);
    EXPECT_EQ(right->enters, 1);
    EXPECT_EQ(right->leaves, 1);
}

} // namespace
