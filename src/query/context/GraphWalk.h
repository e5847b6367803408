#pragma once

#include <QSet>

#include <cstdint>
#include <vector>

// Depth-first walk over ids that a peer's links connect: every id is
// visited at most once, so links that loop end. visit(id, next) pushes the
// ids to go on with onto next (the last pushed is visited first) and
// returns true to stop the walk; walkOnce then returns true as well.
template <typename Visit> bool walkOnce(std::vector<std::int32_t> next, Visit visit)
{
    QSet<std::int32_t> visited;
    while (!next.empty()) {
        const std::int32_t id = next.back();
        next.pop_back();
        if (visited.contains(id))
            continue;
        visited.insert(id);
        if (visit(id, next))
            return true;
    }
    return false;
}
