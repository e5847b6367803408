#include "boss/merge/ElementMerge.h"

#include "serialization/MetricTimelineMessages.h"

#include <stdexcept>
#include <string>

namespace Boss::Merge {

namespace {

// "Got conflicting attribute <what>: 'a' and 'b'!"
[[noreturn]] void throwConflict(const char* what, const std::string& a, const std::string& b)
{
    throw std::invalid_argument(std::string("Got conflicting attribute ") + what + ": '" + a + "' and '" + b + "'!");
}

void mergeText(std::string& target, const std::string& source, const char* what)
{
    if (target.empty())
        target = source;
    else if (!source.empty() && source != target)
        throwConflict(what, target, source);
}

} // namespace

void merge(Ctp::Context::Attribute& target, Ctp::Context::Attribute& source)
{
    mergeText(target.name, source.name, "names");
    mergeText(target.description, source.description, "descriptions");
    target.source |= source.source;
    if (target.type == -1)
        target.type = source.type;
    else if (source.type != -1 && source.type != target.type)
        throwConflict("types", std::to_string(target.type), std::to_string(source.type));
}

void add(Ctp::Context::EventCounts& target, const Ctp::Context::EventCounts& other)
{
    // The folds start from an empty context: without this the total would
    // stay 0 whatever the workers report.
    if (target.totalInTrace == 0)
        target.totalInTrace = other.totalInTrace;
    target.states += other.states;
    target.messages += other.messages;
    target.collectives += other.collectives;
    target.fileIo += other.fileIo;
    target.counter += other.counter;
}

void merge(Ctp::MetricTimeline::Pixel& target, const Ctp::MetricTimeline::Pixel& source)
{
    Ctp::MetricTimeline::mergePixel(target, source);
}

} // namespace Boss::Merge
