#pragma once

#include <QApplication>

// The program's application object. With Shift held, the mouse wheel scrolls
// sideways in every widget.
class MainApplication : public QApplication {
    Q_OBJECT

public:
    MainApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    // Set while a wheel event with exchanged axes is delivered, so that one
    // forwarded to another widget on the way is not exchanged back.
    bool m_inShiftedWheel = false;
};
