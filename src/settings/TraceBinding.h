#pragma once

#include <QString>

class ContextData;
class FileBasedSettings;

// What the trace settings use of the trace they belong to, handed over by
// the trace database when the trace's context has arrived. Everything is
// owned by the trace database and outlives the trace settings.
struct TraceBinding {
    // Null when the settings belong to no trace (built-in defaults).
    const ContextData* context = nullptr;
    // The trace's file name as its session knows it.
    QString fileName;
    // The settings file next to the trace on the server; may be null.
    FileBasedSettings* fileBasedSettings = nullptr;

    bool isBound() const { return context != nullptr; }
};
