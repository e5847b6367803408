#pragma once

#include <QObject>
#include <QString>

// Saves a picture of the first top-level window once it is on screen, for
// checks of the running program: set ORVANE_SCREENSHOT_ON_START to the PNG's
// path. Without the variable nothing is watched.
class StartScreenshot : public QObject {
    Q_OBJECT
public:
    static constexpr const char* environmentVariable = "ORVANE_SCREENSHOT_ON_START";

    explicit StartScreenshot(QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_path;
};
