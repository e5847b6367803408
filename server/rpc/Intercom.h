#pragma once

#include "rpc/CommunicatorTable.h"
#include "rpc/Interface.h"
#include "rpc/TreeLayer.h"

#include <memory>
#include <vector>

namespace intercom {

// Owner of a tree of ranks and of the transport that connects them.
class Intercom {
public:
    Intercom(std::vector<TreeLayer>&& layers, std::unique_ptr<network::Interface>&& interface);
    virtual ~Intercom();

    // Starts every rank and returns when all have ended.
    virtual void run() = 0;

    const std::vector<TreeLayer>& layers() const { return m_layers; }

    // The communicator table of a global rank. Collective: every rank calls it
    // once at the same stage.
    CommunicatorTable createCommunicators(unsigned rank);
    // Each makes exactly one split; null where the rank has no such group.
    std::unique_ptr<network::Communicator> upCommunicator(unsigned rank);
    std::unique_ptr<network::Communicator> downCommunicator(unsigned rank);
    std::unique_ptr<network::Communicator> intraCommunicator(unsigned rank);

protected:
    // The body of one rank, on its own thread once the transport has given
    // the thread its world communicator: builds the rank's communicators and
    // registry and runs the layer's entry with it.
    void runRank();

    network::Interface& interface() { return *m_interface; }

private:
    // Destroyed in reverse: the transport first, then the layers.
    std::vector<TreeLayer> m_layers;
    std::unique_ptr<network::Interface> m_interface;
};

} // namespace intercom
