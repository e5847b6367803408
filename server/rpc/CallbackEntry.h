#pragma once

#include "rpc/Callback.h"

#include <memory>

namespace intercom {

// One registered function of a rank.
struct CallbackEntry {
    std::unique_ptr<meta::Callback> function;
    // Optional post-processing of the result before the reply.
    std::unique_ptr<meta::Callback> reducer;
    // Relay requests along the tree instead of running them (not supported).
    bool forward = false;
};

} // namespace intercom
