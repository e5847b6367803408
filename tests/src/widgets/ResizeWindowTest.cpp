// The window size dialog's content: the ratio lock, size texts, and copying
// and pasting sizes through the clipboard.

#include "widgets/ResizeWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

struct SizeCase {
    QString text;
    std::optional<QSize> size;
};

std::unique_ptr<QWidget> windowOfSize(int width, int height, QSize minimum = QSize(0, 0))
{
    auto window = std::make_unique<QWidget>();
    window->setMinimumSize(minimum);
    window->resize(width, height);
    return window;
}

QSize shown(const ResizeWindow& dialog)
{
    return QSize(dialog.widthSpinBox()->value(), dialog.heightSpinBox()->value());
}

void lock(ResizeWindow& dialog)
{
    QTest::mousePress(dialog.lockButton(), Qt::LeftButton);
}

// Sets a spin box as typing does: through its value, with its signals.
void type(QSpinBox* box, int value)
{
    box->setValue(value);
}

} // namespace

TEST(ResizeWindowTest, ReadsSizeTexts)
{
    const std::vector<SizeCase> cases = {
        { "1920x1080", QSize(1920, 1080) },
        { " 1024 X 768 ", QSize(1024, 768) },
        { QString::fromUtf8(" 1024 \u00d7 768 "), QSize(1024, 768) },
        { "0800x600", QSize(800, 600) },
        { "800 600", QSize(800, 600) },
        { "800  600", QSize(800, 600) },
        { "800;600", QSize(800, 600) },
        { "\t800x600\n", QSize(800, 600) },
        { "800x600px", std::nullopt },
        { "800 x", std::nullopt },
        { "800xx600", std::nullopt },
        { "-800x600", std::nullopt },
        { "800,600", std::nullopt },
        { "", std::nullopt },
        { "99999999999x600", std::nullopt },
    };
    for (const SizeCase& c : cases)
        EXPECT_EQ(ResizeWindow::parseSize(c.text), c.size) << c.text.toStdString();
}

TEST(ResizeWindowTest, StartsFromTheTargetWindow)
{
    auto target = windowOfSize(640, 480, QSize(120, 90));
    auto* dialog = new ResizeWindow(target.get());
    EXPECT_EQ(dialog->parent(), target.get());
    EXPECT_EQ(dialog->windowTitle(), "Set Window Size");
    EXPECT_EQ(shown(*dialog), QSize(640, 480));
    EXPECT_EQ(dialog->widthSpinBox()->minimum(), 120);
    EXPECT_EQ(dialog->heightSpinBox()->minimum(), 90);
    EXPECT_EQ(dialog->widthSpinBox()->maximum(), 10000);
    EXPECT_EQ(dialog->widthSpinBox()->suffix(), " px");
    EXPECT_FALSE(dialog->ratioLocked());

    // Unlocked, the two values are independent.
    type(dialog->widthSpinBox(), 1000);
    EXPECT_EQ(shown(*dialog), QSize(1000, 480));
}

TEST(ResizeWindowTest, LockedRatioFollowsEitherValue)
{
    auto target = windowOfSize(1600, 900);
    auto* dialog = new ResizeWindow(target.get());
    lock(*dialog);
    EXPECT_TRUE(dialog->ratioLocked());
    type(dialog->widthSpinBox(), 800);
    EXPECT_EQ(shown(*dialog), QSize(800, 450));
    type(dialog->heightSpinBox(), 1000);
    EXPECT_EQ(shown(*dialog), QSize(1777, 1000)); // truncated

    // Locking again takes the ratio anew and unlocks.
    lock(*dialog);
    EXPECT_FALSE(dialog->ratioLocked());
    type(dialog->widthSpinBox(), 500);
    EXPECT_EQ(shown(*dialog), QSize(500, 1000));
}

TEST(ResizeWindowTest, LockedRatioRespectsTheMinimumSize)
{
    auto target = windowOfSize(1600, 900, QSize(100, 300));
    auto* dialog = new ResizeWindow(target.get());
    lock(*dialog);
    type(dialog->widthSpinBox(), 400);
    // 400 / (16/9) = 225 is below the minimum: the height stays at 300 and
    // the width follows from it.
    EXPECT_EQ(shown(*dialog), QSize(533, 300));
}

TEST(ResizeWindowTest, ZeroHeightGivesNoRatio)
{
    auto target = windowOfSize(800, 0);
    auto* dialog = new ResizeWindow(target.get());
    ASSERT_EQ(shown(*dialog), QSize(800, 0));
    lock(*dialog);
    type(dialog->widthSpinBox(), 400);
    EXPECT_EQ(shown(*dialog), QSize(400, 0));
    type(dialog->heightSpinBox(), 300);
    EXPECT_EQ(shown(*dialog), QSize(400, 300));

    QApplication::clipboard()->setText("500x0");
    QTest::mousePress(dialog->pasteButton(), Qt::LeftButton);
    EXPECT_EQ(shown(*dialog), QSize(500, 0));
    type(dialog->widthSpinBox(), 600);
    EXPECT_EQ(shown(*dialog), QSize(600, 0));
}

TEST(ResizeWindowTest, CopiesAndPastesSizes)
{
    auto first = windowOfSize(1280, 720);
    auto* from = new ResizeWindow(first.get());
    QApplication::clipboard()->setText("not a size");
    EXPECT_FALSE(from->pasteButton()->isEnabled());

    const QList<QToolButton*> buttons = from->findChildren<QToolButton*>();
    QToolButton* copy = nullptr;
    for (QToolButton* button : buttons)
        if (button != from->lockButton() && button != from->pasteButton())
            copy = button;
    ASSERT_NE(copy, nullptr);
    QTest::mousePress(copy, Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), "1280x720");
    EXPECT_TRUE(from->pasteButton()->isEnabled());

    auto second = windowOfSize(300, 300);
    auto* to = new ResizeWindow(second.get());
    EXPECT_TRUE(to->pasteButton()->isEnabled());
    QTest::mousePress(to->pasteButton(), Qt::LeftButton);
    EXPECT_EQ(shown(*to), QSize(1280, 720));

    // A pasted size sets the ratio for a later lock without locking.
    QApplication::clipboard()->setText(" 1024 X 768 ");
    QTest::mousePress(to->pasteButton(), Qt::LeftButton);
    EXPECT_FALSE(to->ratioLocked());
    EXPECT_EQ(shown(*to), QSize(1024, 768));
    lock(*to);
    type(to->widthSpinBox(), 512);
    EXPECT_EQ(shown(*to), QSize(512, 384));

    // Pasted values beyond the range are clamped.
    QApplication::clipboard()->setText("20000x50");
    QTest::mousePress(to->pasteButton(), Qt::LeftButton);
    EXPECT_EQ(shown(*to), QSize(10000, 50));
}

TEST(ResizeWindowTest, PasteKeyInASpinBoxTakesASizeOrPassesTheText)
{
    auto target = windowOfSize(640, 480);
    auto* dialog = new ResizeWindow(target.get());
    QApplication::clipboard()->setText("800x600");
    QTest::keySequence(dialog->widthSpinBox(), QKeySequence::Paste);
    EXPECT_EQ(shown(*dialog), QSize(800, 600));

    // Not a size: the spin box pastes the text itself, the height stays.
    QApplication::clipboard()->setText("7");
    dialog->widthSpinBox()->selectAll();
    QTest::keySequence(dialog->widthSpinBox(), QKeySequence::Paste);
    EXPECT_EQ(dialog->heightSpinBox()->value(), 600);
    EXPECT_FALSE(dialog->pasteButton()->isEnabled());
}

TEST(ResizeWindowTest, PaletteSwitchSwapsTheLockIconColour)
{
    auto target = windowOfSize(640, 480);
    auto* dialog = new ResizeWindow(target.get());
    lock(*dialog);
    EXPECT_EQ(dialog->lockButton()->icon().cacheKey(), ResizeWindow::lockIcon(true, false).cacheKey());

    QPalette dark = dialog->palette();
    dark.setColor(QPalette::Base, QColor(17, 17, 17));
    target->setPalette(dark);
    EXPECT_EQ(dialog->lockButton()->icon().cacheKey(), ResizeWindow::lockIcon(true, true).cacheKey());
    EXPECT_TRUE(dialog->ratioLocked());

    target->setPalette(QPalette(Qt::white));
    lock(*dialog);
    EXPECT_EQ(dialog->lockButton()->icon().cacheKey(), ResizeWindow::lockIcon(false, false).cacheKey());
    EXPECT_FALSE(ResizeWindow::lockIcon(true, true).isNull());
}
