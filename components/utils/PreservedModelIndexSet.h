#pragma once

#include <QAbstractItemModel>
#include <QList>
#include <QModelIndex>
#include <QPointer>

#include <functional>
#include <map>

namespace utils {

// Remembers model indexes by position (row and column under their parents),
// so that the same positions can be found again after the model was reset
// or refilled.
class PreservedModelIndexSet {
public:
    struct IndexKey {
        int row = 0;
        int column = 0;
        // The parent's key inside the same map; null at top level.
        const IndexKey* parent = nullptr;

        friend bool operator<(const IndexKey& a, const IndexKey& b)
        {
            if (a.row != b.row)
                return a.row < b.row;
            if (a.column != b.column)
                return a.column < b.column;
            return std::less<const IndexKey*>()(a.parent, b.parent);
        }
    };

    // Stores the index and its ancestors. Returns the stored key, or null for
    // an invalid index or an index of another model than the stored ones.
    const IndexKey* preserveIndex(const QModelIndex& index, bool parentOnly);

    // The preserved indexes as the model now has them, in key order; an
    // invalid index first when the root was preserved. Positions that no
    // longer exist are left out. Empty when the model has been destroyed.
    QList<QModelIndex> restoredIndexes() const;

private:
    struct Entry {
        bool m_parentOnly = false;
        QModelIndex m_index; // cache while restoring
    };
    using IndexMap = std::map<IndexKey, Entry>;

    QModelIndex resolve(IndexMap& cache, const IndexKey& key) const;

    QPointer<const QAbstractItemModel> m_model;
    IndexMap m_indexes;
    bool m_containsRoot = false;
};

} // namespace utils
