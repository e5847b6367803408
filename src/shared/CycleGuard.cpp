#include "shared/CycleGuard.h"

#include <QDebug>

#include <utility>

CycleGuard::CycleGuard(QString hierarchy)
    : m_hierarchy(std::move(hierarchy))
{
}

bool CycleGuard::enter(std::int32_t id)
{
    if (!m_held.contains(id)) {
        m_held.insert(id);
        return true;
    }
    if (!m_reported) {
        m_reported = true;
        qWarning().noquote() << QStringLiteral("The %1 hierarchy of the trace reaches ID %2 again (a cycle); the "
                                               "repeated link is ignored")
                                    .arg(m_hierarchy)
                                    .arg(id);
    }
    return false;
}
