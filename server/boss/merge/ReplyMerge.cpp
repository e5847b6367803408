#include "boss/merge/ReplyMerge.h"

#include "boss/merge/ContextMerge.h"
#include "boss/merge/WarningMerge.h"

namespace Boss::Merge {

void merge(Stp::OpenTrace::ReadContextReply& target, Stp::OpenTrace::ReadContextReply&& source)
{
    target.traceFeatures.merge(source.traceFeatures);
    // Every worker lists every location, with 0 where it holds none of its
    // events; the owner's value must win whatever the arrival order, since
    // the trace id is derived from these values.
    for (const auto& [location, value] : source.locationValues) {
        const auto [kept, inserted] = target.locationValues.try_emplace(location, value);
        if (!inserted && kept->second == 0)
            kept->second = value;
    }
    merge(target.context, std::move(source.context), source.isMaster);
    keepWarnings(target.warnings, std::move(source.warnings));
}

void merge(Stp::LoadEvents::WorkerReply& target, Stp::LoadEvents::WorkerReply&& source)
{
    target.traceFeatures.merge(source.traceFeatures);
    merge(target.context, std::move(source.context), false);
    mergeWarnings(target.warnings, std::move(source.warnings));
}

Ctp::OpenTrace::ServerReply makeServerReply(
    Stp::OpenTrace::ReadContextReply&& merged, Ctp::OpenTrace::ClientRequest&& request)
{
    Ctp::OpenTrace::ServerReply reply;
    reply.request = std::move(request);
    reply.traceFeatures = std::move(merged.traceFeatures);
    reply.warnings = summarize(foldWarnings(std::move(merged.warnings)));
    return reply;
}

Ctp::OpenTrace::ServerReply makeServerReply(Stp::LoadEvents::WorkerReply&& merged)
{
    Ctp::OpenTrace::ServerReply reply;
    reply.traceFeatures = std::move(merged.traceFeatures);
    reply.warnings = summarize(foldWarnings(std::move(merged.warnings)));
    return reply;
}

} // namespace Boss::Merge
