#pragma once

#include <QMenu>
#include <QPointer>

// A registered top-level window that is not a view but lists the views in a
// Window menu of its own (the open dialog): the main window refills that
// menu whenever views come and go.
class WindowMenuOwner {
public:
    virtual ~WindowMenuOwner() = default;

    // Null when the window has no Window menu (any more).
    virtual QPointer<QMenu> windowMenu() const = 0;

protected:
    WindowMenuOwner() = default;
    WindowMenuOwner(const WindowMenuOwner&) = default;
    WindowMenuOwner& operator=(const WindowMenuOwner&) = default;
};
