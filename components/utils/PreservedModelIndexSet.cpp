#include "utils/PreservedModelIndexSet.h"

#include <QDebug>

#include <stdexcept>
#include <vector>

namespace utils {

const PreservedModelIndexSet::IndexKey* PreservedModelIndexSet::preserveIndex(const QModelIndex& index, bool parentOnly)
{
    if (index.row() < 0 || index.column() < 0 || !index.model()) {
        m_containsRoot = true;
        return nullptr;
    }
    if (!m_model) {
        m_model = index.model();
    } else if (m_model != index.model()) {
        qDebug() << "Will not preserve index with different model from the previously inserted ones!";
        return nullptr;
    }

    // Ancestors first, iteratively: trees such as call trees can be deep.
    std::vector<QModelIndex> chain { index };
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        chain.push_back(parent);

    const IndexKey* parentKey = nullptr;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const bool onlyAsParent = std::next(it) != chain.rend() || parentOnly;
        const auto [entry, inserted] = m_indexes.try_emplace(IndexKey { it->row(), it->column(), parentKey });
        // Once preserved explicitly, an entry stays explicit.
        entry->second.m_parentOnly = inserted ? onlyAsParent : entry->second.m_parentOnly && onlyAsParent;
        parentKey = &entry->first;
    }
    return parentKey;
}

QList<QModelIndex> PreservedModelIndexSet::restoredIndexes() const
{
    QList<QModelIndex> result;
    // Keys without their model cannot be placed anywhere.
    if (!m_model && !m_indexes.empty())
        return result;
    if (m_containsRoot)
        result.append(QModelIndex());

    // The copy caches resolved parents; the set itself stays as it is.
    IndexMap cache = m_indexes;
    for (const auto& [key, entry] : m_indexes) {
        if (entry.m_parentOnly)
            continue;
        const QModelIndex index = resolve(cache, key);
        if (index.isValid())
            result.append(index);
    }
    return result;
}

QModelIndex PreservedModelIndexSet::resolve(IndexMap& cache, const IndexKey& key) const
{
    const auto find = [&cache](const IndexKey& k) {
        const auto it = cache.find(k);
        if (it == cache.end())
            throw std::logic_error("Requested index not found in preserved indexes!");
        return it;
    };

    // Walk up to the nearest resolved ancestor (or the top), then resolve
    // downwards; no recursion, whatever the depth of the tree.
    std::vector<IndexMap::iterator> chain { find(key) };
    while (!chain.back()->second.m_index.isValid() && chain.back()->first.parent)
        chain.push_back(find(*chain.back()->first.parent));

    QModelIndex parent;
    auto it = chain.rbegin();
    if ((*it)->second.m_index.isValid()) {
        parent = (*it)->second.m_index;
        ++it;
    }
    for (; it != chain.rend(); ++it) {
        const IndexKey& k = (*it)->first;
        // A child under a vanished parent is gone too; it must not fall back
        // to the top level.
        if (k.parent && !parent.isValid())
            return {};
        if (k.row >= m_model->rowCount(parent) || k.column >= m_model->columnCount(parent))
            return {};
        parent = m_model->index(k.row, k.column, parent);
        (*it)->second.m_index = parent;
    }
    return parent;
}

} // namespace utils
