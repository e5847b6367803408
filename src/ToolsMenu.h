#pragma once

#include <QString>

#include <functional>

class QMenu;
class QMenuBar;
class QWidget;
class TraceDb;

// The "&Tools" menu that every top-level window carries: a screenshot of the
// window, setting the window to an exact size and presentation mode.
class ToolsMenu {
public:
    // Asks where a screenshot of the window goes; an empty path cancels.
    using ScreenshotTarget = std::function<QString(QWidget* window, TraceDb* trace)>;

    // Appends the menu to the bar; nothing for a null bar. The trace is that
    // of the bar's window, or null for windows without one. Without a
    // target the user is asked with a file dialog.
    static QMenu* addTo(QMenuBar* menuBar, TraceDb* trace, ScreenshotTarget target = {});

    // Renders the window with its background and children into an image
    // file of its size at its pixel density; the format follows the file's
    // suffix (PNG when it names none). False when the file cannot be written.
    static bool saveScreenshot(QWidget* window, const QString& path);
    // The window size dialog for the application's active window, opened
    // window-modal; nothing without an active window.
    static void showResizeDialog();

private:
    static QString askForScreenshotFile(QWidget* window, TraceDb* trace);
    static void takeScreenshot(QMenuBar* menuBar, TraceDb* trace, const ScreenshotTarget& target);
};
