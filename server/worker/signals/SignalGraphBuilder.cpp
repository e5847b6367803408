#include "worker/signals/SignalGraphBuilder.h"

#include "worker/signals/OperatorSignals.h"
#include "worker/signals/TransformSignals.h"

#include "worker/statedb/AttributeDefinitions.h"
#include "worker/statedb/LocationTable.h"
#include "worker/statedb/StateDefinitions.h"
#include "worker/store/CounterStore.h"
#include "worker/store/SessionInterface.h"
#include "worker/store/WorkerDefinitionTables.h"

#include "serialization/CtpError.h"

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace MetricExpressionParser;

namespace {

using namespace OperatorTypes;

// A set that holds every id tests nothing: a value test by it would turn
// every value into 1.
CompressedSet<int> valueTest(CompressedSet<int> set)
{
    if (set == CompressedSet<int>::full())
        return {};
    return set;
}

SignalPtr takeSignal(ElementStack& stack)
{
    return std::move(stack.popSigElement()->signal);
}

SignalPtr wrapByCounterMode(SignalPtr source, CounterMode mode, double clockPeriod)
{
    switch (mode) {
    case 1:
        return std::make_unique<SignalInterpol>(std::move(source));
    case 2:
        return std::make_unique<SignalDiffQuot>(std::make_unique<SignalInterpol>(std::move(source)), clockPeriod);
    case 3:
        return std::make_unique<SignalDiffValue>(std::move(source));
    default:
        return source;
    }
}

template <typename ScalarOp, typename SignalOp> SignalPtr buildBinaryOperation(ElementStack& stack)
{
    const ElementKind kind = stack.topElement().kind();
    if (kind == SignalKind) {
        SignalPtr right = takeSignal(stack);
        SignalPtr left = takeSignal(stack);
        return std::make_unique<SignalOpSignal<SignalOp>>(std::move(left), std::move(right));
    }
    if (kind == ParameterKind) {
        const double scalar = stack.popNumber();
        return std::make_unique<SignalOpScalar<ScalarOp>>(takeSignal(stack), scalar);
    }
    throw Ctp::Error(Ctp::Error::InvalidOperand, "Invalid binary operation argument: " + std::to_string(kind));
}

SignalPtr provideLogSignal(ElementStack& stack)
{
    double base = stack.popNumber();
    if (base <= 0.0)
        base = 10.0;
    return std::make_unique<SignalOpScalar<SignalOpScalarLog>>(takeSignal(stack), std::log(base));
}

SignalPtr provideCounterSignal(const MetricEvaluator& evaluator, ElementStack& stack, std::int32_t location)
{
    const std::int32_t counter = stack.popInt();
    const CounterMode mode = stack.popInt();
    SignalPtr source;
    if (evaluator.counters != nullptr && evaluator.locations != nullptr)
        source = createCounterSignalSource(*evaluator.counters, *evaluator.locations, location, counter);
    else
        source = std::make_unique<SignalSourceCustom>(std::span<const SignalSourceCustom::Sample>(), 0);
    return wrapByCounterMode(std::move(source), mode, evaluator.clockPeriod);
}

SignalPtr provideCustomSignal(const MetricEvaluator& evaluator, ElementStack& stack)
{
    const CounterMode mode = stack.popInt();
    const std::uint64_t count = stack.popCount();
    // Two entries per sample must be there before anything is allocated.
    if (count > stack.size() / 2)
        throw Ctp::Error(Ctp::Error::MissingOperand, "Argument count is larger than the remaining elements!");
    std::vector<SignalSourceCustom::Sample> samples(static_cast<std::size_t>(count));
    for (std::size_t i = samples.size(); i-- > 0;) {
        const double value = stack.popNumber();
        const double time = stack.popNumber();
        samples[i] = { time, value };
    }
    SignalPtr source = std::make_unique<SignalSourceCustom>(std::move(samples), Signal::ModeHeld);
    return wrapByCounterMode(std::move(source), mode, evaluator.clockPeriod);
}

SignalPtr provideCustomTimelineSignal(ElementStack& stack, const SubexpressionTimelines& timelines)
{
    const std::int32_t id = stack.popInt();
    const auto found = timelines.find(id);
    if (found == timelines.end())
        throw Ctp::Error(
            Ctp::Error::InvalidOperand, "Did not find timeline to aggregate subexpression ID: " + std::to_string(id));
    std::vector<SignalSourceCustom::Sample> samples;
    samples.reserve(found->second.size());
    for (const auto& [time, value] : found->second)
        samples.push_back({ time, value });
    return std::make_unique<SignalSourceCustom>(std::move(samples), Signal::ModeHeld);
}

// Two entries (a key and its value) per group; a count that does not come
// out even is refused instead of running off the operator's entries.
void takeGroup(std::uint64_t& count, std::uint64_t entries)
{
    if (entries > count)
        throw Ctp::Error(Ctp::Error::MissingOperand, "Remaining argument count would become negative!");
    count -= entries;
}

SignalPtr provideMessageSignal(const MetricEvaluator& evaluator, ElementStack& stack, std::int32_t location)
{
    std::uint64_t n = stack.popCount();
    MessageMetric metric = 1;
    CompressedSet<int> tags;
    CompressedSet<int> types;
    CompressedSet<int> comms;
    while (n != 0) {
        switch (toMessageKey(stack.popString())) {
        case 0:
            takeGroup(n, 2);
            metric = toMessageMetric(stack.popString());
            break;
        case 1:
            takeGroup(n, 2);
            tags = std::move(stack.popIntegerListElement()->ranges);
            break;
        case 2:
            takeGroup(n, 2);
            comms = std::move(stack.popIntegerListElement()->ranges);
            break;
        case 4:
            takeGroup(n, 2);
            types = std::move(stack.popIntegerListElement()->ranges);
            break;
        default: // lenghts
            takeGroup(n, 1);
            break;
        }
    }
    static const MessageStore noMessages { AttributeDefinitions() };
    const MessageStore& store = evaluator.messages != nullptr ? *evaluator.messages : noMessages;
    return std::make_unique<SignalSourceMsgCom>(store, location, metric, std::move(tags), std::move(types),
        std::move(comms), evaluator.clockPeriod, evaluator.narrowSizeMessageTypes);
}

// The defined flag ids that the set holds, without expanding the set.
std::vector<std::int32_t> flagIdsIn(const IoEventStore& store, const CompressedSet<int>& flags)
{
    std::vector<std::int32_t> ids;
    for (const auto& [id, bit] : store.flagBits()) {
        if (flags.contains(id))
            ids.push_back(id);
    }
    // A selection of flags none of which is defined accepts nothing.
    if (ids.empty() && !flags.isEmpty())
        ids.push_back(std::numeric_limits<std::int32_t>::min());
    return ids;
}

SignalPtr fileIoSource(const MetricEvaluator& evaluator, std::int32_t location, std::int32_t metric,
    IoSourceSettings settings, std::int32_t paradigm, std::int32_t attributeId, std::int32_t aggregation)
{
    static const IoEventStore noOperations { AttributeDefinitions() };
    static const LocationTable noLocations;
    const IoEventStore& store = evaluator.ioEvents != nullptr ? *evaluator.ioEvents : noOperations;
    const LocationTable& locations = evaluator.locations != nullptr ? *evaluator.locations : noLocations;
    std::vector<std::int32_t> flagIds = flagIdsIn(store, settings.ioFlags);
    return std::make_unique<SignalSourceFileIO>(store, locations, location, metric, std::move(settings.handles),
        std::move(flagIds), std::move(settings.ioTypes), paradigm, attributeId, aggregation, evaluator.clockPeriod);
}

SignalPtr provideFileIoSignal(const MetricEvaluator& evaluator, ElementStack& stack, std::int32_t location)
{
    const std::uint64_t n = stack.popCount();
    if (n == 0)
        throw Ctp::Error(Ctp::Error::MissingOperand, "Remaining argument count would become negative!");
    const std::int32_t paradigm = stack.popInt();
    IoSourceSettings settings = parseIoArguments(stack, n - 1);
    const std::int32_t metric = settings.ioMetric;
    return fileIoSource(evaluator, location, metric, std::move(settings), paradigm, -1, 2);
}

enum class DatabaseForm { Stack, Tree };

DatabaseForm chooseDatabase(const MetricEvaluator& evaluator)
{
    if (evaluator.useTreeForm && evaluator.tree != nullptr)
        return DatabaseForm::Tree;
    if (!evaluator.useTreeForm && evaluator.stack != nullptr)
        return DatabaseForm::Stack;
    throw std::logic_error("Function events database has unexpected type!");
}

double attributeValueKind(const MetricEvaluator& evaluator, std::int32_t attributeId)
{
    if (evaluator.attributes == nullptr)
        return -1;
    const AttributeDefinitions::Definition* definition = evaluator.attributes->find(attributeId);
    return definition == nullptr ? -1 : definition->valueType;
}

SignalPtr treeSource(const MetricEvaluator& evaluator, std::int32_t location, CompressedSet<int> selection,
    std::int32_t kind, std::int32_t attributeId, std::int32_t operation, CompressedSet<int> valueSet)
{
    const TdbStateTree::SingleLocation* part = evaluator.tree->treeLocation(location);
    if (part == nullptr)
        return nullptr;
    const auto valueKind = static_cast<std::int32_t>(attributeValueKind(evaluator, attributeId));
    return std::make_unique<SignalSourceStateTree>(*evaluator.tree, *part, std::move(selection), kind, attributeId,
        valueKind, operation, std::move(valueSet), evaluator.clockPeriod);
}

CompressedSet<int> nonNegativeIds()
{
    return CompressedSet<int>::fromTupleList({ 0, std::numeric_limits<int>::max() });
}

SignalPtr translateStateMetric(
    const MetricEvaluator& evaluator, ElementStack& stack, std::int32_t location, StateMetric metric)
{
    std::unique_ptr<StateSelectionElement> selection = stack.popStateSelectionElement();
    if (chooseDatabase(evaluator) == DatabaseForm::Tree)
        return treeSource(evaluator, location, selection->functions, metric, -1, 3, {});
    resolveStateSelection(selection.get(), evaluator.stack);
    return provideSignal(*evaluator.stack, location, *selection->extraSelection, metric, evaluator.clockPeriod);
}

SignalPtr translateAttributeMetric(const MetricEvaluator& evaluator, ElementStack& stack, std::int32_t location)
{
    const AttributeSource source = toAttributeSource(stack.popString());
    const AttributeOperation operation = toAttributeOperation(stack.popString());
    const std::int32_t attribute = stack.popInt();
    if (source != 1)
        throw std::invalid_argument("The old function attribute metric only supports function attributes!");
    if (chooseDatabase(evaluator) == DatabaseForm::Tree)
        return treeSource(evaluator, location, nonNegativeIds(), 0, attribute, operation, {});
    return provideXAttrSignal(*evaluator.stack, location, attribute, operation, {}, {});
}

SignalPtr translateAttributeMetricV2(const MetricEvaluator& evaluator, ElementStack& stack, std::int32_t location)
{
    const std::uint64_t n = stack.popCount();
    const std::size_t sizeAtCount = stack.size();
    const auto source = static_cast<AttributeSource>(stack.popInt());
    const AttributeOperation operation = stack.popInt();
    const std::int32_t attribute = stack.popInt();
    const auto taken = [&] { return static_cast<std::uint64_t>(sizeAtCount - stack.size()); };
    if (source == 1) {
        CompressedSet<int> valueSet;
        std::unique_ptr<StateSelectionElement> selection;
        while (taken() < n) {
            const std::int32_t key = stack.popInt();
            if (key == 0)
                selection = stack.popStateSelectionElement();
            else if (key == 1)
                valueSet = std::move(stack.popIntegerListElement()->ranges);
        }
        valueSet = valueTest(std::move(valueSet));
        if (chooseDatabase(evaluator) == DatabaseForm::Tree) {
            CompressedSet<int> functions = selection ? selection->functions : nonNegativeIds();
            return treeSource(evaluator, location, std::move(functions), 0, attribute, operation, std::move(valueSet));
        }
        StateMask mask;
        if (selection) {
            resolveStateSelection(selection.get(), evaluator.stack);
            mask = *selection->extraSelection;
        }
        return provideXAttrSignal(
            *evaluator.stack, location, attribute, operation, std::move(mask), std::move(valueSet));
    }
    if (source == 8) {
        if (n < 3)
            throw Ctp::Error(Ctp::Error::MissingOperand, "Remaining argument count would become negative!");
        IoSourceSettings settings = parseIoArguments(stack, n - 3);
        const std::int32_t paradigm = settings.ioParadigm;
        return fileIoSource(evaluator, location, 4, std::move(settings), paradigm, attribute, operation);
    }
    if (source == 4)
        throw std::invalid_argument("Attribute signal for message is not yet implemented!");
    if (source == 0 || source == 2)
        throw std::invalid_argument("Invalid attribute source type!");
    throw std::invalid_argument("Only a single source may be specified!");
}

SignalPtr translateOperator(const MetricEvaluator& evaluator, ElementStack& stack, OperatorType type,
    std::int32_t location, const SubexpressionTimelines& timelines)
{
    const double clock = evaluator.clockPeriod;
    switch (type) {
    case Aggregate:
        throw std::logic_error("Aggregate operations should have been parsed by the boss!");
    case Add:
        return buildBinaryOperation<SignalOpScalarAdd, SignalOpSignalAdd>(stack);
    case Subtract:
        return buildBinaryOperation<SignalOpScalarSubtract, SignalOpSignalSubtract>(stack);
    case Multiply:
        return buildBinaryOperation<SignalOpScalarMultiply, SignalOpSignalMultiply>(stack);
    case Divide:
        return buildBinaryOperation<SignalOpScalarDivide, SignalOpSignalDivide>(stack);
    case And:
        return buildBinaryOperation<SignalOpScalarAnd, SignalOpSignalAnd>(stack);
    case Or:
        return buildBinaryOperation<SignalOpScalarOr, SignalOpSignalOr>(stack);
    case Xor:
        return buildBinaryOperation<SignalOpScalarXor, SignalOpSignalXor>(stack);
    case LessThan:
        return buildBinaryOperation<SignalOpScalarLessThan, SignalOpSignalLessThan>(stack);
    case LessOrEqual:
        return buildBinaryOperation<SignalOpScalarLessOrEqualThan, SignalOpSignalLessOrEqualThan>(stack);
    case EqualTo:
        return buildBinaryOperation<SignalOpScalarEqualTo, SignalOpSignalEqualTo>(stack);
    case NotEqualTo:
        return buildBinaryOperation<SignalOpScalarNotEqualTo, SignalOpSignalNotEqualTo>(stack);
    case GreaterThan:
        return buildBinaryOperation<SignalOpScalarGreaterThan, SignalOpSignalGreaterThan>(stack);
    case GreaterOrEqual:
        return buildBinaryOperation<SignalOpScalarGreaterOrEqualThan, SignalOpSignalGreaterOrEqualThan>(stack);
    case CutLess:
        return buildBinaryOperation<SignalOpScalarCutLessThan, SignalOpSignalMaximize>(stack);
    case CutGreater:
        return buildBinaryOperation<SignalOpScalarCutGreaterThan, SignalOpSignalMinimize>(stack);
    case Log:
        return provideLogSignal(stack);
    case DiffQuot: {
        stack.popParameterElement();
        return std::make_unique<SignalDiffQuot>(std::make_unique<SignalInterpol>(takeSignal(stack)), clock);
    }
    case DiffValue:
        return std::make_unique<SignalDiffValue>(takeSignal(stack));
    case Ipol:
        stack.popParameterElement();
        return std::make_unique<SignalInterpol>(takeSignal(stack));
    case CumSum:
        return std::make_unique<SignalCumSum>(takeSignal(stack));
    case Integrate:
        return std::make_unique<SignalIntegrate>(takeSignal(stack), clock);
    case Not:
        return std::make_unique<SignalNot>(takeSignal(stack));
    case IsNan:
        return std::make_unique<SignalIsNan>(takeSignal(stack));
    case MapNan: {
        const double replacement = stack.popNumber();
        return std::make_unique<SignalMapNan>(takeSignal(stack), replacement);
    }
    case SourceCounter:
        return provideCounterSignal(evaluator, stack, location);
    case SourceCustom:
        return provideCustomSignal(evaluator, stack);
    case SourceCustomTimeline:
        return provideCustomTimelineSignal(stack, timelines);
    case SubsetIsActive:
    case SubsetCallNum:
    case SubsetDuration:
    case SubsetIsActiveV2:
    case SubsetCallNumV2:
    case SubsetDurationV2:
        return translateStateMetric(evaluator, stack, location, stack.popInt());
    case SourceMessageCom:
        return provideMessageSignal(evaluator, stack, location);
    case SourceXAttr:
        return translateAttributeMetric(evaluator, stack, location);
    case SourceFileIo:
        return provideFileIoSignal(evaluator, stack, location);
    case SourceXAttrV2:
        return translateAttributeMetricV2(evaluator, stack, location);
    default:
        return nullptr;
    }
}

} // namespace

MetricEvaluator MetricEvaluator::ofSession(Worker::SessionInterface& session)
{
    MetricEvaluator evaluator;
    evaluator.stack = &session.stackDatabase();
    evaluator.tree = &session.treeDatabase();
    evaluator.useTreeForm = session.usesTreeForm();
    evaluator.clockPeriod = session.definitionTables().properties.clockPeriod;
    evaluator.counters = &session.counters();
    evaluator.messages = &session.messages();
    evaluator.ioEvents = &session.ioEvents();
    evaluator.locations = &session.locationTable();
    evaluator.attributes = &session.traceData().attributes;
    std::vector<int> narrow;
    for (const auto& [id, type] : session.definitionTables().messageTypes.types()) {
        if (type.kind == Worker::MessageTypeTable::rmaAtomicKind)
            narrow.push_back(id);
    }
    evaluator.narrowSizeMessageTypes = CompressedSet<int>::fromValues(std::move(narrow));
    return evaluator;
}

Signal::Flags counterFlagWord(std::int32_t accumulated, std::int32_t timing)
{
    Signal::Flags flags = accumulated != 0 ? Signal::FlagNonDecreasing : 0;
    if (timing == 0)
        return flags | Signal::ModeIntervalEnd;
    if (timing == 1)
        return flags | Signal::ModeHeld;
    return flags | Signal::ModePoint;
}

std::unique_ptr<SignalSourceCustom> createCounterSignalSource(
    const Worker::CounterStore& counters, const LocationTable& locations, std::int32_t location, std::int32_t counter)
{
    const Worker::CounterStore::Counter* definition = counters.counter(counter);
    const std::optional<std::uint32_t> position = locations.find(location);
    if (definition != nullptr && position) {
        for (const std::int32_t holder : { location, locations.entry(*position).representative }) {
            const auto series = definition->series.find(holder);
            if (series != definition->series.end() && !series->second.empty())
                return std::make_unique<SignalSourceCustom>(std::span<const SignalSourceCustom::Sample>(series->second),
                    counterFlagWord(definition->accumulated, definition->timing));
        }
    }
    return std::make_unique<SignalSourceCustom>(std::span<const SignalSourceCustom::Sample>(), 0);
}

IoSourceSettings parseIoArguments(ElementStack& stack, std::uint64_t count)
{
    IoSourceSettings settings;
    while (count != 0) {
        const IOKey key = toIOKey(stack.popString());
        takeGroup(count, 2);
        switch (key) {
        case 0:
            settings.ioMetric = toIOMetric(stack.popString());
            break;
        case 1:
            settings.ioParadigm = stack.popInt();
            break;
        case 2:
        case 3:
            settings.ioTypes = std::move(stack.popIntegerListElement()->ranges);
            break;
        case 4:
        case 5:
            settings.handles = std::move(stack.popIntegerListElement()->ranges);
            break;
        default:
            settings.ioFlags = std::move(stack.popIntegerListElement()->ranges);
            break;
        }
    }
    return settings;
}

void resolveStateSelection(StateSelectionElement* selection, const TdbStateStack* database)
{
    if (selection == nullptr || database == nullptr || selection->extraSelection)
        return;
    const StateDefinitions& definitions = database->definitions();
    StateMask mask(definitions.functionCount(), false);
    // Walks the defined functions, never the (maybe huge) selection.
    for (const std::int32_t id : definitions.functionIds()) {
        if (!selection->functions.contains(id))
            continue;
        const std::uint32_t index = definitions.functionIndex(id);
        if (index >= mask.size())
            throw Ctp::Error(Ctp::Error::InvalidOperand, "Invalid state token: " + std::to_string(id));
        mask[index] = true;
    }
    selection->extraSelection = std::move(mask);
}

SignalPtr provideSignal(
    const TdbStateStack& database, std::int32_t location, StateMask selection, StateMetric metric, double clockPeriod)
{
    const TdbStateStack::SingleLocation* part = database.stackLocation(location);
    if (part == nullptr)
        return nullptr;
    switch (metric) {
    case 0:
        throw std::invalid_argument("Use provideXAttrSignal instead!");
    case 1:
    case 2:
    case 4:
        return std::make_unique<SignalSourceStack>(*part, std::move(selection), metric, clockPeriod);
    case 3:
        return std::make_unique<SignalSourceStackIncl>(*part, std::move(selection), clockPeriod);
    case 5:
    case 6:
    case 7:
    case 8:
        return std::make_unique<SignalSourceStackCallNum>(*part, std::move(selection), metric - 5);
    default:
        throw std::invalid_argument("Unknown metric.");
    }
}

SignalPtr provideXAttrSignal(const TdbStateStack& database, std::int32_t location, std::int32_t attributeId,
    AttributeOperation operation, StateMask selection, CompressedSet<int> valueSet)
{
    const TdbStateStack::SingleLocation* part = database.stackLocation(location);
    if (part == nullptr)
        return nullptr;
    return std::make_unique<SignalSourceStackXAttr>(
        *part, attributeId, operation, std::move(selection), valueTest(std::move(valueSet)));
}

SignalPtr translateMetricExpression(const MetricEvaluator& evaluator, std::int32_t location, ElementList& elements,
    const SubexpressionTimelines& timelines)
{
    ElementStack stack;
    for (ElementPtr& element : elements) {
        if (!element)
            continue;
        switch (element->kind()) {
        case OperatorKind: {
            const OperatorType type = static_cast<OperatorElement&>(*element).type;
            SignalPtr signal = translateOperator(evaluator, stack, type, location, timelines);
            if (!signal)
                signal = std::make_unique<SignalSourceCustom>(std::span<const SignalSourceCustom::Sample>(), 0);
            stack.push(std::make_unique<SigElement>(std::move(signal)));
            break;
        }
        case ParameterKind:
        case IntegerListKind:
        case StateSelectionKind:
            stack.push(std::move(element));
            break;
        case NoElement:
        case SignalKind:
            throw std::logic_error("Expression definition should not contain SIGNAL or NONE elements!");
        default:
            break;
        }
    }
    if (stack.size() != 1)
        throw std::logic_error("Translated expression stack should contain exactly one element!");
    if (stack.topElement().kind() != SignalKind)
        throw std::logic_error("Translated expression stack should contain exactly one signal element!");
    SignalPtr root = takeSignal(stack);
    if (!root)
        throw std::logic_error("Translated expression stack should contain exactly one non-null signal element!");
    return root;
}
