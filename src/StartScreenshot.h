#pragma once

#include <QObject>
#include <QSet>
#include <QString>

class QWidget;

// Saves a picture of each of the first top-level windows once it is on
// screen, for checks of the running program: set ORVANE_SCREENSHOT_ON_START
// to the PNG's path. The first window goes there, later ones beside it with
// "-2", "-3" ... before the suffix. Each picture carries the window's title
// and, for a message box, its text ("Title" and "Text"), so that a check can
// read what a person reads. A trace view is pictured once its loading has
// ended (or failed) rather than when it appears, with the percentage it
// ended at as "Loading" (100, or -1 for a failure). Without the variable nothing is watched.
class StartScreenshot : public QObject {
    Q_OBJECT
public:
    static constexpr const char* environmentVariable = "ORVANE_SCREENSHOT_ON_START";
    // The windows pictured at most.
    static constexpr int maximumPictures = 8;

    explicit StartScreenshot(QObject* parent = nullptr);

    // Where the picture of the number-th window (from 1) goes.
    static QString picturePath(const QString& firstPath, int number);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void saveWhenPainted(QWidget* window, const QString& path);
    void save(QWidget* window, const QString& path) const;

    QString m_path;
    QSet<const QObject*> m_pictured;
};
