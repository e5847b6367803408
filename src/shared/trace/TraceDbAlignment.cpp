// Alignment of compared traces at a function invocation: the reference
// trace asks its server for the invocation profile of a location up to a
// time, the other traces ask theirs when the location of the same name
// reached that profile and shift themselves to show that moment at the
// reference time. Times travel in seconds, so that clocks may differ.

#include "shared/trace/TraceDbImpl.h"

#include "shared/trace/ClockTicks.h"
#include "shared/trace/TraceDb.h"

#include "query/AlignmentProfile.h"

#include <cmath>
#include <utility>

void TraceDbImpl::alignTraces(int location, double time)
{
    Ctp::AlignTrace::ClientRequest request;
    request.location = location;
    request.stopTime = time - context().timeOffset;
    if (!std::isfinite(request.stopTime))
        return;
    m_alignQueryManager->request(std::move(request), [this](AlignTraceData reply) { referenceAlignReplied(reply); });
}

void TraceDbImpl::alignTracesSlot(const QString& locationName, double time, const QMap<QString, double>& profile)
{
    if (!std::isfinite(time))
        return;
    m_alignmentTime = time;
    const ContextData& c = context();
    Ctp::AlignTrace::ClientRequest request;
    request.location = alignment::locationNamed(c.processes, locationName);
    request.stopTime = 0.0;
    request.stateInvocations = alignment::invocationsOfProfile(profile, c.states);
    m_alignQueryManager->request(std::move(request), [this](AlignTraceData reply) { followerAlignReplied(reply); });
}

void TraceDbImpl::referenceAlignReplied(const AlignTraceData& reply)
{
    // A failed reply holds only the defaults, and a reply without counts
    // names no moment: neither may move a trace. The reference itself is
    // never shifted by its own alignment.
    const ContextData& c = context();
    if (!reply.success || !(reply.stopTime >= 0.0) || reply.stateInvocations.empty()
        || !clockticks::usable(c.clockPeriod))
        return;
    emitAlignProfile(reply, (reply.stopTime + c.timeOffset) * c.clockPeriod);
}

void TraceDbImpl::followerAlignReplied(const AlignTraceData& reply)
{
    const ContextData& c = context();
    if (!reply.success || !std::isfinite(reply.stopTime) || !clockticks::usable(c.clockPeriod))
        return;
    // Counts come back when this trace sent none (it has no functions): the
    // server answered with a profile, which goes on to the other traces.
    if (!reply.stateInvocations.empty()) {
        emitAlignProfile(reply, (c.timeOffset + reply.stopTime) * c.clockPeriod);
        return;
    }
    // The reference time in this trace's ticks, minus the raw time at which
    // this trace reached the profile.
    const double offset = clockticks::ticksOf(m_alignmentTime, c.clockPeriod) - reply.stopTime;
    if (!std::isfinite(offset))
        return;
    m_traceDb->setTimeOffset(offset);
    if (m_settleTimer)
        m_settleTimer->start();
}

void TraceDbImpl::emitAlignProfile(const AlignTraceData& reply, double time)
{
    if (!std::isfinite(time))
        return;
    const ContextData& c = context();
    const alignment::Profile profile = alignment::profileOfInvocations(reply.stateInvocations, c.states);
    emit alignOtherTraces(c.processes.value(reply.location).name, time, profile);
}
