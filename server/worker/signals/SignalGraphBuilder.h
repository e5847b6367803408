#pragma once

// Turns a prepared metric expression into a signal tree for one location:
// operands go onto an element stack, each operator takes its arguments off
// it and pushes the signal it builds.

#include "worker/signals/DataSignalSources.h"
#include "worker/signals/MetricExpressionParser.h"
#include "worker/signals/StateSignalSources.h"

#include "serialization/MetricTimelineMessages.h"

#include <cstdint>
#include <map>
#include <vector>

class AttributeDefinitions;
class IoEventStore;
class LocationTable;
class MessageStore;
class TdbStateStack;
class TdbStateTree;

namespace Worker {
class CounterStore;
class SessionInterface;
} // namespace Worker

// The trace data a translation reads: the state database forms, the
// trace's clock period (the time factor) and the stores.
struct MetricEvaluator {
    const TdbStateStack* stack = nullptr;
    const TdbStateTree* tree = nullptr;
    bool useTreeForm = false;
    double clockPeriod = 1.0;
    const Worker::CounterStore* counters = nullptr;
    const MessageStore* messages = nullptr;
    const IoEventStore* ioEvents = nullptr;
    const LocationTable* locations = nullptr;
    const AttributeDefinitions* attributes = nullptr;
    // Message types whose size counts by its low 32 bits.
    CompressedSet<int> narrowSizeMessageTypes;

    static MetricEvaluator ofSession(Worker::SessionInterface& session);
};

// The timelines of aggregated subexpressions, by subexpression id.
using SubexpressionTimelines = std::map<std::int32_t, std::vector<Stp::MetricTimeline::TimelineSample>>;

// The arguments of a file I/O source.
struct IoSourceSettings {
    std::int32_t ioMetric = 0;
    CompressedSet<int> handles;
    CompressedSet<int> ioFlags;
    CompressedSet<int> ioTypes;
    std::int32_t ioParadigm = -1;
};

// Builds the tree for the location from the elements (which it consumes).
SignalPtr translateMetricExpression(const MetricEvaluator& evaluator, std::int32_t location,
    MetricExpressionParser::ElementList& elements, const SubexpressionTimelines& timelines);

// The counter's samples at the location (or at its representative), read in
// place, with the mode bits of the counter's timing; an empty source
// without mode bits for an unknown counter or one without samples there.
std::unique_ptr<SignalSourceCustom> createCounterSignalSource(
    const Worker::CounterStore& counters, const LocationTable& locations, std::int32_t location, std::int32_t counter);
// 0x1000 for a running total, and the mode of the counter's timing.
Signal::Flags counterFlagWord(std::int32_t accumulated, std::int32_t timing);

IoSourceSettings parseIoArguments(MetricExpressionParser::ElementStack& stack, std::uint64_t count);

// Fills the selection's state mask (indexed by dense function index) once.
void resolveStateSelection(MetricExpressionParser::StateSelectionElement* selection, const TdbStateStack* database);

// Stack-form state sources; none for a location without a part.
SignalPtr provideSignal(
    const TdbStateStack& database, std::int32_t location, StateMask selection, StateMetric metric, double clockPeriod);
SignalPtr provideXAttrSignal(const TdbStateStack& database, std::int32_t location, std::int32_t attributeId,
    AttributeOperation operation, StateMask selection, CompressedSet<int> valueSet);
