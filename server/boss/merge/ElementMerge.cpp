#include "boss/merge/ElementMerge.h"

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

// Written so that a NaN on either side keeps target.
double smaller(double target, double source)
{
    return source < target ? source : target;
}

double greater(double target, double source)
{
    return source > target ? source : target;
}

void mergeStatistics(Ctp::ValueStatistics& target, const Ctp::ValueStatistics& source)
{
    target.minimum = smaller(target.minimum, source.minimum);
    target.maximum = greater(target.maximum, source.maximum);
    target.sum += source.sum;
    target.count += source.count;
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
    Ctp::ValueStatistics& is = target.is;
    const Ctp::ValueStatistics& other = source.is;
    if (is.count == 0) {
        target.minL = source.minL;
        target.maxL = source.maxL;
        is = other;
    } else if (other.count != 0) {
        if (other.minimum < is.minimum) {
            target.minL = source.minL;
            is.minimum = other.minimum;
        } else if (other.minimum == is.minimum) {
            target.minL.insert(source.minL);
        }
        if (other.maximum > is.maximum) {
            target.maxL = source.maxL;
            is.maximum = other.maximum;
        } else if (other.maximum == is.maximum) {
            target.maxL.insert(source.maxL);
        }
        is.sum += other.sum;
        is.count += other.count;
    }
    mergeStatistics(target.ss, source.ss);
    target.s0 = smaller(target.s0, source.s0);
    target.s1 = greater(target.s1, source.s1);
    target.maxS += source.maxS;
}

} // namespace Boss::Merge
