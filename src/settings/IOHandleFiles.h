#pragma once

#include <QHash>

#include <cstdint>

class ContextData;

// The file each I/O handle of a trace works on. A handle without a file of
// its own works on the file of its nearest parent handle that has one, as
// the I/O trees show it. Parent links come from the trace and may loop:
// every walk ends, and each loop is reported once.
class IOHandleFiles {
public:
    explicit IOHandleFiles(const ContextData& context);

    // -1 when neither the handle nor a parent handle names a file, or when
    // the trace has no such handle.
    std::int32_t fileOf(std::int32_t handle) const;

private:
    QHash<std::int32_t, std::int32_t> m_files;
};
