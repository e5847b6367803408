// The Tools menu on a plain window: its entries, a screenshot written as an
// image file, the window size dialog and presentation mode.

#include "ToolsMenu.h"

#include "widgets/DialogButtonDecorator.h"
#include "widgets/ResizeWindow.h"
#include "widgets/base/PresentationOverlay.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A window with a menu bar and some content, as the program's windows are.
struct ToolsWindow {
    ToolsWindow()
    {
        window.setWindowTitle("Tools test");
        auto* label = new QLabel("content", &window);
        label->setAutoFillBackground(true);
        label->setStyleSheet("background: rgb(0, 200, 0)");
        window.setCentralWidget(label);
        window.resize(320, 240);
    }

    QAction* action(const QString& text) const
    {
        for (QAction* a : menu->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }

    QMainWindow window;
    QMenu* menu = nullptr;
};

bool waitFor(const std::function<bool()>& done, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

} // namespace

TEST(ToolsMenuTest, AddsThreeEntriesToAMenuBar)
{
    EXPECT_EQ(ToolsMenu::addTo(nullptr, nullptr), nullptr);

    ToolsWindow tools;
    tools.menu = ToolsMenu::addTo(tools.window.menuBar(), nullptr);
    ASSERT_NE(tools.menu, nullptr);
    EXPECT_EQ(tools.menu->title(), "&Tools");
    const QList<QAction*> actions = tools.menu->actions();
    ASSERT_EQ(actions.size(), 3);
    const std::vector<std::pair<QString, QString>> expected = {
        { "Save &Screenshot...", "Ctrl+Alt+Shift+S" },
        { "Resize &Window...", "Ctrl+Alt+Shift+W" },
        { "Toggle &Presentation Mode", "Ctrl+Alt+Shift+P" },
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actions[i]->text(), expected[i].first);
        EXPECT_EQ(actions[i]->shortcut(), QKeySequence(expected[i].second)) << expected[i].first.toStdString();
        EXPECT_TRUE(actions[i]->isEnabled());
        EXPECT_FALSE(actions[i]->icon().isNull());
    }
}

TEST(ToolsMenuTest, ScreenshotLandsAsAnImageOfTheWindow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("window.png");
    ToolsWindow tools;
    QWidget* asked = nullptr;
    tools.menu = ToolsMenu::addTo(tools.window.menuBar(), nullptr, [&](QWidget* window, TraceDb* trace) {
        asked = window;
        EXPECT_EQ(trace, nullptr);
        return path;
    });
    tools.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tools.window));

    tools.action("Save &Screenshot...")->trigger();
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(path); }));
    EXPECT_EQ(asked, &tools.window);
    const QImage image(path);
    const qreal ratio = tools.window.devicePixelRatioF();
    EXPECT_EQ(image.size(), (QSizeF(tools.window.size()) * ratio).toSize());
    // The content is in the picture.
    const QPoint centre = tools.window.centralWidget()->geometry().center() * ratio;
    EXPECT_EQ(image.pixelColor(centre).green(), 200);
}

TEST(ToolsMenuTest, CancelledScreenshotWritesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ToolsWindow tools;
    bool asked = false;
    tools.menu = ToolsMenu::addTo(tools.window.menuBar(), nullptr, [&](QWidget*, TraceDb*) {
        asked = true;
        return QString();
    });
    tools.window.show();
    tools.action("Save &Screenshot...")->trigger();
    ASSERT_TRUE(waitFor([&] { return asked; }));
    EXPECT_TRUE(QDir(dir.path()).isEmpty());

    // A window destroyed before the delay is over is not captured.
    auto* gone = new QMainWindow;
    bool goneAsked = false;
    QMenu* goneMenu
        = ToolsMenu::addTo(gone->menuBar(), nullptr, [&](QWidget*, TraceDb*) { return goneAsked = true, QString(); });
    goneMenu->actions().front()->trigger();
    delete gone;
    bool later = false;
    QTimer::singleShot(800, [&] { later = true; });
    ASSERT_TRUE(waitFor([&] { return later; }));
    EXPECT_FALSE(goneAsked);
}

TEST(ToolsMenuTest, UnwritableScreenshotIsReported)
{
    ToolsWindow tools;
    EXPECT_FALSE(ToolsMenu::saveScreenshot(&tools.window, "/nonexistent-folder/x.png"));
    EXPECT_FALSE(ToolsMenu::saveScreenshot(nullptr, "/tmp/x.png"));
}

TEST(ToolsMenuTest, ResizeDialogSizesTheActiveWindow)
{
    // Without an active window nothing opens.
    const auto openDialogs = [] {
        int count = 0;
        for (QWidget* widget : QApplication::allWidgets())
            count += qobject_cast<DialogButtonDecorator*>(widget) != nullptr;
        return count;
    };
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    const int before = openDialogs();
    ToolsMenu::showResizeDialog();
    EXPECT_EQ(openDialogs(), before);

    ToolsWindow tools;
    tools.menu = ToolsMenu::addTo(tools.window.menuBar(), nullptr);
    tools.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tools.window));
    QApplication::setActiveWindow(&tools.window);
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == &tools.window; }));

    tools.action("Resize &Window...")->trigger();
    auto* dialog = tools.window.findChild<DialogButtonDecorator*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->windowTitle(), "Set Window Size");
    auto* sizes = dialog->findChild<ResizeWindow*>();
    ASSERT_NE(sizes, nullptr);
    EXPECT_EQ(sizes->widthSpinBox()->value(), 320);

    // Apply keeps the dialog open and can be pressed again; OK closes it.
    sizes->widthSpinBox()->setValue(400);
    sizes->heightSpinBox()->setValue(300);
    QTest::mouseClick(dialog->buttonBox()->button(QDialogButtonBox::Apply), Qt::LeftButton);
    EXPECT_EQ(tools.window.size(), QSize(400, 300));
    EXPECT_TRUE(dialog->isVisible());
    sizes->widthSpinBox()->setValue(500);
    QTest::mouseClick(dialog->buttonBox()->button(QDialogButtonBox::Apply), Qt::LeftButton);
    EXPECT_EQ(tools.window.width(), 500);
    sizes->heightSpinBox()->setValue(350);
    const QPointer<DialogButtonDecorator> guard(dialog);
    QTest::mouseClick(dialog->buttonBox()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(tools.window.size(), QSize(500, 350));
    ASSERT_TRUE(waitFor([&] { return guard.isNull(); }));
}

TEST(ToolsMenuTest, PresentationModeTogglesBackAndForth)
{
    PresentationOverlay::deleteInstance();
    ToolsWindow tools;
    tools.menu = ToolsMenu::addTo(tools.window.menuBar(), nullptr);
    QAction* toggle = tools.action("Toggle &Presentation Mode");
    ASSERT_NE(toggle, nullptr);
    toggle->trigger();
    EXPECT_NE(PresentationOverlay::instance(), nullptr);
    toggle->trigger();
    EXPECT_EQ(PresentationOverlay::instance(), nullptr);
}
