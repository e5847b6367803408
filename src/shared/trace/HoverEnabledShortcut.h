#pragma once

#include <QKeySequence>
#include <QShortcut>

// A window-wide shortcut that belongs to the widget under the mouse: enabled
// while the pointer is inside its owner, disabled otherwise. The owner
// installs it as its event filter and disables it after creation.
class HoverEnabledShortcut : public QShortcut {
public:
    HoverEnabledShortcut(const QKeySequence& key, QWidget* owner);

    // Never consumes the event: the owner still sees its Enter and Leave.
    bool eventFilter(QObject* watched, QEvent* event) override;
};
