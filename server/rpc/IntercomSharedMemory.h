#pragma once

#include "rpc/Intercom.h"
#include "rpc/SharedMemory.h"

#include <vector>

namespace intercom {

// Runs every rank of a tree on a thread of its own in this process.
class IntercomSharedMemory : public Intercom {
public:
    explicit IntercomSharedMemory(const std::vector<TreeLayer>& layers);
    ~IntercomSharedMemory() override;

    // Starts one thread per rank and returns when all have ended. The first
    // exception (in rank start order) that ended a rank is rethrown then.
    void run() override;

private:
    network::SharedMemory* m_sharedMemory;
};

} // namespace intercom
