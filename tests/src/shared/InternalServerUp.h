#pragma once

// The internal server for the tests that drive a trace session against it.
// Kept apart from the trace session support, which the tests of the
// stand-alone server include with that server's own helpers.

#include "ConnectionTestSupport.h"

#include "server/boss/service/InternalServerTestSupport.h"
#include "shared/ServerConfiguration.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace sessiontest {

// The internal server with a number of workers, up and offering its front
// end; the destructor waits for it to end after the run's shutdown.
struct InternalServerUp {
    explicit InternalServerUp(std::uint32_t workers)
        : server(workers)
    {
        connectiontest::coreApplication();
        up = connectiontest::spinUntil([] { return ServiceApiThreadsC::pendingCount() > 0; });
    }
    ~InternalServerUp() { EXPECT_TRUE(server.finishedWithin(std::chrono::seconds(20))); }

    static ServerConfiguration configuration()
    {
        ServerConfiguration internal;
        internal.server.clear();
        return internal;
    }

    servertest::InternalServer server;
    bool up = false;
};

} // namespace sessiontest
