#pragma once

// Traces opened on the running internal server, as the trace view opens
// them: connected, the trace opened, and its events loaded when asked.

#include "TraceTestSupport.h"

#include "../InternalServerUp.h"
#include "../TraceSessionTestSupport.h"

#include "shared/trace/TraceDbImpl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace tracetest {

inline std::shared_ptr<TraceDb> openOnServer(
    TraceWorld& world, const std::filesystem::path& archive, bool loadEvents = true)
{
    auto trace = std::make_shared<TraceDb>(world.application, std::vector<DisplaySettingsProvider*> {}, nullptr);
    TraceDbImpl* impl = trace->impl();
    int ready = 0;
    int contexts = 0;
    QObject::connect(trace.get(), &TraceDb::capabilityCheckSucceeded, [&ready] { ++ready; });
    QObject::connect(impl, &TraceSession::contextAvailable, [&contexts] { ++contexts; });
    EXPECT_EQ(impl->connectToServer(sessiontest::InternalServerUp::configuration()), 0);
    EXPECT_TRUE(connectiontest::spinUntil([&] { return ready > 0; }));
    impl->openTrace(QString::fromStdString(archive.string()), false);
    EXPECT_TRUE(connectiontest::spinUntil([&] { return contexts > 0; }));
    if (loadEvents) {
        impl->TraceSession::loadEvents(0, 0, false, impl->locationSelection(), {}, {}, true, true, true);
        EXPECT_TRUE(connectiontest::spinUntil([&] { return contexts > 1; }));
    }
    return trace;
}

} // namespace tracetest
