#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

class SignalNotifier;
class QWidget;

// Saves a picture of each of the first top-level windows once it is on
// screen, for checks of the running program: set ORVANE_SCREENSHOT_ON_START
// to the PNG's path. The first window goes there, later ones beside it with
// "-2", "-3" ... before the suffix. Each picture carries the window's title
// and, for a message box, its text ("Title" and "Text"), so that a check can
// read what a person reads. A trace view is pictured once its loading has
// ended (or failed) rather than when it appears, with the percentage it
// ended at as "Loading" (100, or -1 for a failure). Without the variable nothing is watched.
//
// ORVANE_SCREENSHOT_ON_SIGNAL names a PNG that pictures a shown trace view
// (else the active window) each time the program gets SIGUSR1, replacing
// the previous one, so that a check can drive the running program and see
// the result. The pictures also say where things are, for whoever drives the
// program from outside: "WindowOrigin" (the window's top left on the screen,
// "x,y"), "WindowId" (the native window), "Button:" and an action's text for
// each shown tool bar button, and, for a trace view with a time axis,
// "TimeAxis" and "TimeAxisChart" for the axis and its chart area (rectangles
// "x,y,width,height" in the picture).
class StartScreenshot : public QObject {
    Q_OBJECT
public:
    static constexpr const char* environmentVariable = "ORVANE_SCREENSHOT_ON_START";
    static constexpr const char* signalEnvironmentVariable = "ORVANE_SCREENSHOT_ON_SIGNAL";
    // The windows pictured at most.
    static constexpr int maximumPictures = 8;

    explicit StartScreenshot(QObject* parent = nullptr);
    ~StartScreenshot() override;

    // Where the picture of the number-th window (from 1) goes.
    static QString picturePath(const QString& firstPath, int number);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void saveWhenPainted(QWidget* window, const QString& path);
    void save(QWidget* window, const QString& path) const;
    void saveRequested() const;

    QString m_path;
    QString m_signalPath;
    std::unique_ptr<SignalNotifier> m_requests;
    QSet<const QObject*> m_pictured;
};
