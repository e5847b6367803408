#pragma once

#include <QString>

#include <cstdint>

class ContextData;

// What one node of a location tree stands for: a process, a process group,
// a named level of the hardware tree or the invisible root.
struct LocationData {
    enum Type : std::int32_t {
        Process = 0,
        ProcessOfKindOne = 1,
        ProcessGroup = 2,
        ProcessGroupOfKindOne = 3,
        Named = 4,
        Root = 5,
    };

    // The process's or group's id; -1 for named nodes, 0 for the root.
    std::int32_t id = 0;
    std::int32_t type = Process;
    // Only named nodes have one.
    QString label;

    // The text shown for the node; "Unknown" for ids the context lacks.
    QString name(const ContextData& context) const;

    static std::int32_t processType(const ContextData& context, std::int32_t process);
    static std::int32_t groupType(const ContextData& context, std::int32_t group);
};
