#pragma once

// A small trace opened through its handle on the real internal server (one
// worker): 1 ns ticks from 0 to 10,000. The fixture closes the trace and
// shuts the server down at its end.

#include "src/shared/ContextFixture.h"
#include "src/shared/InternalServerUp.h"
#include "src/shared/TraceSessionTestSupport.h"
#include "src/shared/trace/TraceTestSupport.h"

#include "support/TempDir.h"

#include <QUndoStack>

#include <gtest/gtest.h>

#include <memory>

namespace displaytest {

class ServerTraceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.up);
        trace = std::make_shared<TraceDb>(m_world.application, std::vector<DisplaySettingsProvider*> {}, &stack);
        TraceDbImpl* impl = trace->impl();
        int ready = 0;
        int contexts = 0;
        QObject::connect(trace.get(), &TraceDb::capabilityCheckSucceeded, [&ready] { ++ready; });
        QObject::connect(impl, &TraceSession::contextAvailable, [&contexts] { ++contexts; });
        ASSERT_EQ(impl->connectToServer(sessiontest::InternalServerUp::configuration()), 0);
        ASSERT_TRUE(connectiontest::spinUntil([&] { return ready > 0; }));
        impl->openTrace(QString::fromStdString(contexttest::writeContextArchive(m_dir.path()).string()), false);
        ASSERT_TRUE(connectiontest::spinUntil([&] { return contexts > 0; }));
        ASSERT_EQ(trace->context().stopTime, 10'000.0);
    }

    void TearDown() override
    {
        stack.clear();
        if (trace && trace->impl()->isTraceLoaded())
            sessiontest::closeAndShutDown(*trace->impl());
    }

    TimeRange zoom() const { return trace->impl()->zoom(); }

private:
    testsupport::TempDir m_dir;
    sessiontest::InternalServerUp m_server { 1 };
    tracetest::TraceWorld m_world;

protected:
    QUndoStack stack;
    std::shared_ptr<TraceDb> trace;
};

} // namespace displaytest
