#pragma once

#include <QObject>

// Remembers whether the last mouse press or release on the watched widget
// involved the middle button: context information then opens in a new tab.
// Never swallows an event.
class TrackButtonRelease : public QObject {
public:
    bool middleButton() const { return m_middleButton; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_middleButton = false;
};
