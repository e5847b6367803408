#pragma once

#include <QSet>
#include <QString>

#include <cstdint>

// The ids that a walk over one of a trace's hierarchies (process groups,
// processes, I/O handles) holds. The hierarchies come from the trace and may
// loop: a walk that enters an id before descending into it ends, and the
// first id met again is reported once per walk.
class CycleGuard {
public:
    // hierarchy names the links in the report, e.g. "process group".
    explicit CycleGuard(QString hierarchy);

    // False, and a warning for the first of them, when id is already held.
    bool enter(std::int32_t id);
    // Ends holding id, for walks that hold only the ids on the current path.
    void leave(std::int32_t id) { m_held.remove(id); }

private:
    QString m_hierarchy;
    QSet<std::int32_t> m_held;
    bool m_reported = false;
};
