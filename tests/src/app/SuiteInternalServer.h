#pragma once

// The internal server a test suite opens its traces on, and the windows the
// main window leaves behind, for the tests that open traces through it.

#include "InternalServer.h"

#include "boss/files/FileRoots.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

namespace apptest {

// Up with one worker; it reads files anywhere, since the tests' files lie
// in the temporary folder rather than in the user's home.
inline std::unique_ptr<InternalServer> startSuiteServer()
{
    Boss::FileRoots::set({ "/" });
    auto server = std::make_unique<InternalServer>();
    server->start(1);
    return server;
}

inline void stopSuiteServer(std::unique_ptr<InternalServer>& server)
{
    server->shutdown();
    server.reset();
}

// The message boxes, dialogs and views the main window leaves to themselves.
inline void deleteTopLevelWindows()
{
    std::vector<QPointer<QWidget>> left;
    for (QWidget* widget : QApplication::topLevelWidgets())
        left.emplace_back(widget);
    for (const QPointer<QWidget>& widget : left)
        delete widget.data();
}

} // namespace apptest
