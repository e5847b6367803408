#pragma once

// While it lives, the application does not quit when its last window closes:
// the main window decides, as in the program. At the end it delivers what
// closing the application posted (the request to quit among it) and puts the
// setting back.

#include <QApplication>

namespace apptest {

class MainWindowDecidesQuitting {
public:
    MainWindowDecidesQuitting() { QApplication::setQuitOnLastWindowClosed(false); }
    ~MainWindowDecidesQuitting()
    {
        QCoreApplication::sendPostedEvents();
        QApplication::setQuitOnLastWindowClosed(m_previous);
    }
    MainWindowDecidesQuitting(const MainWindowDecidesQuitting&) = delete;
    MainWindowDecidesQuitting& operator=(const MainWindowDecidesQuitting&) = delete;

private:
    const bool m_previous = QApplication::quitOnLastWindowClosed();
};

} // namespace apptest
