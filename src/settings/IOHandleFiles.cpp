#include "settings/IOHandleFiles.h"

#include "query/context/ContextData.h"

#include <QDebug>
#include <QSet>

#include <algorithm>
#include <vector>

IOHandleFiles::IOHandleFiles(const ContextData& context)
{
    const auto& handles = context.ioHandles;
    // Ascending ids, so that a loop is reported through the same handle in
    // every run.
    QList<std::int32_t> ids = handles.keys();
    std::sort(ids.begin(), ids.end());
    m_files.reserve(handles.size());
    for (const std::int32_t start : ids) {
        std::vector<std::int32_t> path;
        QSet<std::int32_t> onPath;
        std::int32_t current = start;
        std::int32_t file = -1;
        while (true) {
            const auto resolved = m_files.constFind(current);
            if (resolved != m_files.cend()) {
                file = *resolved;
                break;
            }
            if (onPath.contains(current)) {
                qDebug() << "The parent handles of I/O handle" << current
                         << "lead back to it; its file is looked up no further";
                break;
            }
            const auto handle = handles.constFind(current);
            if (handle == handles.cend())
                break;
            path.push_back(current);
            onPath.insert(current);
            if (handle->file != -1) {
                file = handle->file;
                break;
            }
            current = handle->parent;
        }
        // Every handle of the walk gets the answer, so no loop is walked
        // (or reported) twice.
        for (const std::int32_t id : path)
            m_files.insert(id, file);
    }
}

std::int32_t IOHandleFiles::fileOf(std::int32_t handle) const
{
    return m_files.value(handle, -1);
}
