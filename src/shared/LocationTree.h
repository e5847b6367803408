#pragma once

#include "shared/LocationData.h"
#include "shared/TreeNode.h"

#include <QStringList>

#include <cstdint>
#include <memory>

class ContextData;
class QCollator;

using LocationNode = TreeNode<LocationData>;
using LocationNodePointer = std::shared_ptr<LocationNode>;

// Orders location-tree nodes by their display names under a collator (in
// numeric mode, "rank 2" before "rank 10").
class LocationNameLess {
public:
    LocationNameLess(const QCollator& collator, const ContextData& context);
    bool operator()(const LocationNode& a, const LocationNode& b) const;

private:
    const QCollator& m_collator;
    const ContextData& m_context;
};

// The processes under the process groups of the trace's group hierarchy,
// then the processes that no group lists (with the processes below them as
// their siblings), every level ordered by name. Never null.
LocationNodePointer createSoftwareTree(const ContextData& context);

// The group hierarchy with its processes, where CUDA streams sit under
// "Device n" and "Stream m" levels (unless the trace itself has them).
// Null when the context has no root process group.
LocationNodePointer createHardwareTree(const ContextData& context);

// Places process below parent along path, one named node per element, the
// named nodes shared by paths that begin alike.
void placeAlongPath(LocationNode& parent, std::int32_t process, const QStringList& path, const ContextData& context);
