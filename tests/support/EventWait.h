#pragma once

// Waiting on the GUI thread for something the event loop brings about, with
// a deadline instead of a sleep.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <functional>

namespace testsupport {

// Runs the event loop until done() holds or the deadline passes; objects
// whose deletion was deferred are deleted on the way.
inline bool waitFor(const std::function<bool()>& done, int deadlineMs = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > deadlineMs)
            return false;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace testsupport
