#include "worker/signals/MetricExpressionParser.h"

#include "serialization/CtpError.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace MetricExpressionParser {

namespace {

using namespace OperatorTypes;

[[noreturn]] void missingOperand(const char* text)
{
    throw Ctp::Error(Ctp::Error::MissingOperand, text);
}

[[noreturn]] void invalidOperand(const std::string& text)
{
    throw Ctp::Error(Ctp::Error::InvalidOperand, text);
}

ElementPtr integerItem(std::int64_t value)
{
    return ParameterElement::integer(static_cast<std::int32_t>(value));
}

// The entries an operator may still take; refuses to go below zero.
class ArgumentCount {
public:
    explicit ArgumentCount(std::uint64_t count)
        : m_count(count)
    {
    }
    bool done() const { return m_count == 0; }
    bool hasRoom() const { return m_count != 0; }
    void take(std::uint64_t n)
    {
        if (n > m_count)
            missingOperand("Remaining argument count would become negative!");
        m_count -= n;
    }
    std::uint64_t value() const { return m_count; }

private:
    std::uint64_t m_count;
};

void checkAvailable(const ElementStack& stack, std::uint64_t count)
{
    if (count > stack.size())
        missingOperand("Argument count is larger than the remaining elements!");
}

// Numeric parameters from the top of the stack, while the count has room;
// the first entry that is no number stays.
std::vector<int> takeNumbers(ElementStack& stack, ArgumentCount& count)
{
    std::vector<int> values;
    while (count.hasRoom()) {
        Element& top = stack.topElement();
        if (top.kind() != ParameterKind)
            invalidOperand("Cannot cast element to expected type!");
        if (!static_cast<ParameterElement&>(top).isNumeric())
            break;
        values.push_back(stack.popInt());
        count.take(1);
    }
    return values;
}

std::vector<int> takeInts(ElementStack& stack, std::uint64_t n)
{
    checkAvailable(stack, n);
    std::vector<int> values;
    values.reserve(static_cast<std::size_t>(n));
    for (std::uint64_t i = 0; i < n; ++i)
        values.push_back(stack.popInt());
    return values;
}

// The items one group appends, value item first.
using GroupItems = ElementList;

void appendGroups(ElementList& items, std::vector<GroupItems>& groups)
{
    // Groups were taken right to left; items stand in text order.
    for (auto group = groups.rbegin(); group != groups.rend(); ++group) {
        for (ElementPtr& item : *group)
            items.push_back(std::move(item));
    }
}

std::unique_ptr<ParameterElement> popKey(ElementStack& stack)
{
    std::unique_ptr<ParameterElement> key = stack.popParameterElement();
    if (key->isNumber) {
        stack.push(std::move(key));
        invalidOperand("Trying to access a number as string!");
    }
    return key;
}

void fileIoGroups(ElementStack& stack, ArgumentCount& count, std::vector<GroupItems>& groups)
{
    while (!count.done()) {
        std::unique_ptr<ParameterElement> key = popKey(stack);
        count.take(1);
        GroupItems group;
        switch (toIOKey(key->text)) {
        case 0: // metric
        case 1: // ioparadigm
            group.push_back(stack.popParameterElement());
            count.take(1);
            break;
        case 2: // iotypes
        case 4: // handles
        case 6: // ioflags
            group.push_back(
                std::make_unique<IntegerListElement>(CompressedSet<int>::fromValues(takeNumbers(stack, count))));
            break;
        default: { // the range forms
            const std::uint64_t n = stack.popCount();
            count.take(1);
            count.take(n);
            group.push_back(
                std::make_unique<IntegerListElement>(CompressedSet<int>::fromTupleList(takeInts(stack, n))));
            break;
        }
        }
        group.push_back(std::move(key));
        groups.push_back(std::move(group));
    }
}

void messageGroups(ElementStack& stack, ArgumentCount& count, std::vector<GroupItems>& groups)
{
    while (!count.done()) {
        std::unique_ptr<ParameterElement> key = popKey(stack);
        count.take(1);
        GroupItems group;
        switch (toMessageKey(key->text)) {
        case 0: // metric
            group.push_back(stack.popParameterElement());
            count.take(1);
            break;
        case 3: // lenghts
            break;
        default:
            group.push_back(
                std::make_unique<IntegerListElement>(CompressedSet<int>::fromTupleList(takeNumbers(stack, count))));
            break;
        }
        group.push_back(std::move(key));
        groups.push_back(std::move(group));
    }
}

void functionAttributeGroups(ElementStack& stack, ArgumentCount& count, std::vector<GroupItems>& groups)
{
    while (!count.done()) {
        const AttributeKey key = toAttributeKey(stack.popString());
        count.take(1);
        const std::uint64_t n = stack.popCount();
        count.take(1);
        count.take(n);
        CompressedSet<int> set = CompressedSet<int>::fromTupleList(takeInts(stack, n));
        GroupItems group;
        if (key == 0)
            group.push_back(std::make_unique<StateSelectionElement>(std::move(set)));
        else
            group.push_back(std::make_unique<IntegerListElement>(std::move(set)));
        group.push_back(integerItem(key));
        groups.push_back(std::move(group));
    }
}

void checkBinaryOperands(ElementStack& stack, ElementList& items)
{
    Element& top = stack.topElement();
    if (top.kind() == ParameterKind) {
        if (!static_cast<ParameterElement&>(top).isNumeric())
            invalidOperand("Expected scalar operand!");
        ElementPtr right = stack.popAny();
        stack.popSigElement();
        items.push_back(std::move(right));
        return;
    }
    if (top.kind() != SignalKind)
        invalidOperand("Expected signal operand");
    stack.popSigElement();
    stack.popSigElement();
}

void customSamples(ElementStack& stack, ElementList& items)
{
    const CounterMode mode = toCounterMode(stack.popString());
    std::unique_ptr<ParameterElement> countOperand = stack.popParameterElement();
    const std::uint64_t n = toCount(parseElementNumber(*countOperand));
    // Every sample takes two entries: check before anything is reserved.
    if (n > stack.size() / 2)
        missingOperand("Argument count is larger than the remaining elements!");
    ElementList pairs(static_cast<std::size_t>(2 * n));
    double laterTime = 0.0;
    for (std::uint64_t i = n; i-- > 0;) {
        std::unique_ptr<ParameterElement> value = stack.popParameterElement();
        std::unique_ptr<ParameterElement> time = stack.popParameterElement();
        const double t = parseElementNumber(*time);
        if (!std::isfinite(t))
            invalidOperand("Custom signal timestamp must be a finite number!");
        if (i + 1 < n && t > laterTime)
            invalidOperand("Custom signal timestamp is not monotonically increasing!");
        laterTime = t;
        pairs[2 * i] = std::move(time);
        pairs[2 * i + 1] = std::move(value);
    }
    for (ElementPtr& item : pairs)
        items.push_back(std::move(item));
    items.push_back(std::move(countOperand));
    items.push_back(integerItem(mode));
}

void functionSubset(OperatorType type, ElementStack& stack, ElementList& items)
{
    const StateMetric metric = toFunctionSubsetMetric(type, stack.popString());
    const std::uint64_t count = stack.popCount();
    std::vector<int> values = takeInts(stack, count);
    CompressedSet<int> functions = (type >= SubsetIsActiveV2) ? CompressedSet<int>::fromTupleList(values)
                                                              : CompressedSet<int>::fromValues(std::move(values));
    items.push_back(std::make_unique<StateSelectionElement>(std::move(functions)));
    items.push_back(integerItem(metric));
}

void attributeV2(ElementStack& stack, ElementList& items)
{
    const std::uint64_t k = stack.popCount();
    checkAvailable(stack, k);
    const AttributeSource source = toAttributeSource(stack.popString());
    const AttributeOperation operation = toAttributeOperation(stack.popString());
    const std::int32_t attribute = stack.popInt();
    ArgumentCount count(k);
    std::vector<GroupItems> groups;
    if (source == 8) {
        if (k < 3)
            missingOperand("Remaining argument count would become negative!");
        count.take(3);
        fileIoGroups(stack, count, groups);
    } else if (source == 1) {
        count.take(std::min<std::uint64_t>(3, k));
        functionAttributeGroups(stack, count, groups);
    } else if (source == 4) {
        throw std::invalid_argument("Message attribute signals not yet supported!");
    } else {
        throw std::invalid_argument("Invalid argument source!");
    }
    const std::size_t before = items.size();
    appendGroups(items, groups);
    items.push_back(integerItem(attribute));
    items.push_back(integerItem(operation));
    items.push_back(integerItem(static_cast<std::int64_t>(source)));
    items.push_back(integerItem(static_cast<std::int64_t>(items.size() - before)));
}

void handleOperator(OperatorType type, ElementStack& stack, ElementList& items)
{
    switch (type) {
    case Add:
    case Subtract:
    case Multiply:
    case Divide:
    case And:
    case Or:
    case Xor:
    case LessThan:
    case LessOrEqual:
    case EqualTo:
    case NotEqualTo:
    case GreaterThan:
    case GreaterOrEqual:
    case CutLess:
    case CutGreater:
        checkBinaryOperands(stack, items);
        return;
    case Aggregate:
    case Log:
    case DiffQuot:
    case Ipol:
    case MapNan: {
        ElementPtr operand = stack.popParameterElement();
        stack.popSigElement();
        items.push_back(std::move(operand));
        return;
    }
    case DiffValue:
    case CumSum:
    case Integrate:
    case Not:
    case IsNan:
        stack.popSigElement();
        return;
    case SourceCounter: {
        const CounterMode mode = toCounterMode(stack.popString());
        ElementPtr counter = stack.popParameterElement();
        items.push_back(integerItem(mode));
        items.push_back(std::move(counter));
        return;
    }
    case SourceCustom:
        customSamples(stack, items);
        return;
    case SourceCustomTimeline:
        items.push_back(stack.popParameterElement());
        return;
    case SubsetIsActive:
    case SubsetCallNum:
    case SubsetDuration:
    case SubsetIsActiveV2:
    case SubsetCallNumV2:
    case SubsetDurationV2:
        functionSubset(type, stack, items);
        return;
    case SourceMessageCom: {
        const std::uint64_t k = stack.popCount();
        checkAvailable(stack, k);
        ArgumentCount count(k);
        std::vector<GroupItems> groups;
        messageGroups(stack, count, groups);
        const std::size_t before = items.size();
        appendGroups(items, groups);
        items.push_back(integerItem(static_cast<std::int64_t>(items.size() - before)));
        return;
    }
    case SourceXAttr: {
        ElementPtr source = stack.popParameterElement();
        ElementPtr operation = stack.popParameterElement();
        ElementPtr attribute = stack.popParameterElement();
        items.push_back(std::move(attribute));
        items.push_back(std::move(operation));
        items.push_back(std::move(source));
        return;
    }
    case SourceXAttrV2:
        attributeV2(stack, items);
        return;
    case SourceFileIo: {
        const std::uint64_t k = stack.popCount();
        checkAvailable(stack, k);
        if (k < 1)
            missingOperand("Remaining argument count would become negative!");
        ElementPtr paradigm = stack.popParameterElement();
        ArgumentCount count(k - 1);
        std::vector<GroupItems> groups;
        fileIoGroups(stack, count, groups);
        const std::size_t before = items.size();
        appendGroups(items, groups);
        items.push_back(std::move(paradigm));
        items.push_back(integerItem(static_cast<std::int64_t>(items.size() - before)));
        return;
    }
    default:
        throw std::logic_error("Unhandled operator type: " + std::to_string(type));
    }
}

} // namespace

// ------------------------------------------------------------- elements

std::unique_ptr<ParameterElement> ParameterElement::integer(std::int32_t value)
{
    auto element = std::make_unique<ParameterElement>(std::string());
    element->value = value;
    element->isNumber = true;
    return element;
}

ElementPtr ParameterElement::clone() const
{
    if (isNumber)
        return integer(value);
    return std::make_unique<ParameterElement>(text);
}

bool ParameterElement::isNumeric() const
{
    return isNumber || parseNumber(text).has_value();
}

ElementPtr SigElement::clone() const
{
    throw std::logic_error("Cannot clone signal!");
}

ElementPtr StateSelectionElement::clone() const
{
    auto copy = std::make_unique<StateSelectionElement>(functions);
    copy->extraSelection = extraSelection;
    return copy;
}

double parseElementNumber(const ParameterElement& element)
{
    if (element.isNumber)
        return element.value;
    const std::optional<double> number = parseNumber(element.text);
    if (!number)
        invalidOperand("Failed to parse '" + element.text + "' as number!");
    return *number;
}

// ---------------------------------------------------------------- stack

Element& ElementStack::topElement() const
{
    if (m_elements.empty())
        missingOperand("No top element available!");
    return *m_elements.back();
}

template <typename T> std::unique_ptr<T> ElementStack::popAs(ElementKind kind)
{
    if (topElement().kind() != kind)
        invalidOperand("Cannot cast element to expected type!");
    ElementPtr element = std::move(m_elements.back());
    m_elements.pop_back();
    return std::unique_ptr<T>(static_cast<T*>(element.release()));
}

std::unique_ptr<ParameterElement> ElementStack::popParameterElement()
{
    return popAs<ParameterElement>(ParameterKind);
}

std::unique_ptr<SigElement> ElementStack::popSigElement()
{
    std::unique_ptr<SigElement> element = popAs<SigElement>(SignalKind);
    m_poppedDepth = std::max(m_poppedDepth, element->depth);
    return element;
}

std::unique_ptr<IntegerListElement> ElementStack::popIntegerListElement()
{
    return popAs<IntegerListElement>(IntegerListKind);
}

std::unique_ptr<StateSelectionElement> ElementStack::popStateSelectionElement()
{
    return popAs<StateSelectionElement>(StateSelectionKind);
}

ElementPtr ElementStack::popAny()
{
    topElement();
    ElementPtr element = std::move(m_elements.back());
    m_elements.pop_back();
    return element;
}

std::string ElementStack::popString()
{
    Element& top = topElement();
    if (top.kind() != ParameterKind)
        invalidOperand("Cannot cast element to expected type!");
    if (static_cast<ParameterElement&>(top).isNumber)
        invalidOperand("Trying to access a number as string!");
    return popParameterElement()->text;
}

double ElementStack::popNumber()
{
    Element& top = topElement();
    if (top.kind() != ParameterKind)
        invalidOperand("Cannot cast element to expected type!");
    const double number = parseElementNumber(static_cast<ParameterElement&>(top));
    popAny();
    return number;
}

std::int32_t ElementStack::popInt()
{
    return toInt32(popNumber());
}

std::uint64_t ElementStack::popCount()
{
    return toCount(popNumber());
}

// ------------------------------------------------------------ preparing

PreparedExpression prepareExpression(const std::string& text)
{
    PreparedExpression prepared;
    ElementStack stack;
    for (ElementPtr& token : tokenize(text)) {
        if (token->kind() != OperatorKind) {
            stack.push(std::move(token));
            continue;
        }
        const OperatorType type = static_cast<OperatorElement&>(*token).type;
        const std::size_t before = stack.size();
        stack.resetPoppedDepth();
        handleOperator(type, stack, prepared.items);
        if (stack.size() > before)
            throw std::logic_error("Specialized operator parsing should only take elements, not push!");
        const std::size_t depth = stack.poppedDepth() + 1;
        if (depth > MetricExpressionLimits::maxDepth)
            throw Ctp::Error(Ctp::Error::InvalidExpression,
                "Metric expression nests operators deeper than " + std::to_string(MetricExpressionLimits::maxDepth)
                    + " levels!");
        prepared.argumentCounts.push_back(static_cast<std::int64_t>(before - stack.size()));
        stack.push(std::make_unique<SigElement>(nullptr, depth));
        prepared.items.push_back(std::move(token));
    }
    if (stack.size() != 1 || stack.topElement().kind() != SignalKind)
        throw Ctp::Error(Ctp::Error::InvalidExpression, "There are unused tokens in the expression!");
    return prepared;
}

ElementList cloneElements(const ElementList& elements)
{
    ElementList copies;
    copies.reserve(elements.size());
    for (const ElementPtr& element : elements)
        copies.push_back(element->clone());
    return copies;
}

// ----------------------------------------------------------- token tree

TokenTreeNode buildTokenTree(const std::string& text)
{
    const std::vector<std::int64_t> counts = prepareExpression(text).argumentCounts;
    std::vector<TokenTreeNode> nodes;
    std::size_t next = 0;
    for (ElementPtr& token : tokenize(text)) {
        if (token->kind() != OperatorKind) {
            nodes.push_back(TokenTreeNode { std::move(token), {} });
            continue;
        }
        if (next >= counts.size())
            throw std::logic_error("Should have argument counts for each operator!");
        const auto n = static_cast<std::size_t>(counts[next++]);
        if (n > nodes.size()) {
            const auto type = static_cast<OperatorElement&>(*token).type;
            throw Ctp::Error(Ctp::Error::InvalidExpression,
                "Not enough tokens for the current operation! Operator " + operatorName(type) + " needs "
                    + std::to_string(n) + " but we only have " + std::to_string(nodes.size()) + " accumulated.");
        }
        TokenTreeNode node { std::move(token), {} };
        node.children.reserve(n);
        for (auto child = nodes.end() - static_cast<std::ptrdiff_t>(n); child != nodes.end(); ++child)
            node.children.push_back(std::move(*child));
        nodes.resize(nodes.size() - n);
        nodes.push_back(std::move(node));
    }
    if (next != counts.size())
        throw std::logic_error("Should have exactly as many argument counts as there are operators!");
    if (nodes.size() != 1)
        throw Ctp::Error(Ctp::Error::InvalidExpression, "There are unused operands in the expression!");
    return std::move(nodes.front());
}

std::vector<TokenTreeNode*> collectAggregateNodes(TokenTreeNode& node)
{
    std::vector<TokenTreeNode*> result;
    std::vector<TokenTreeNode*> pending { &node };
    while (!pending.empty()) {
        TokenTreeNode* current = pending.back();
        pending.pop_back();
        if (current->element && current->element->kind() == OperatorKind
            && static_cast<OperatorElement&>(*current->element).type == Aggregate)
            result.push_back(current);
        for (TokenTreeNode& child : current->children)
            pending.push_back(&child);
    }
    return result;
}

std::string serializeTokenTree(const TokenTreeNode& root)
{
    std::string text;
    // Post-order without recursion: (node, children written).
    std::vector<std::pair<const TokenTreeNode*, bool>> pending { { &root, false } };
    while (!pending.empty()) {
        auto [node, expanded] = pending.back();
        pending.pop_back();
        if (!expanded) {
            pending.emplace_back(node, true);
            for (auto child = node->children.rbegin(); child != node->children.rend(); ++child)
                pending.emplace_back(&*child, false);
            continue;
        }
        if (!text.empty())
            text += ' ';
        if (!node->element)
            throw std::logic_error("Invalid TokenTreeNode element!");
        if (node->element->kind() == OperatorKind) {
            text += operatorName(static_cast<const OperatorElement&>(*node->element).type);
        } else if (node->element->kind() == ParameterKind) {
            const auto& parameter = static_cast<const ParameterElement&>(*node->element);
            if (parameter.isNumber)
                invalidOperand("Trying to access a number as string!");
            text += '"';
            text += parameter.text;
            text += '"';
        }
    }
    return text;
}

AggregateParseResult parseWithAggregates(const std::string& text)
{
    AggregateParseResult result;
    TokenTreeNode root = buildTokenTree(text);
    for (TokenTreeNode* node : collectAggregateNodes(root)) {
        if (node->children.size() != 2)
            throw Ctp::Error(
                Ctp::Error::InvalidExpression, "Aggregate operations must have exactly one argument and one input!");
        TokenTreeNode& input = node->children[0];
        if (!input.element)
            throw std::logic_error("Invalid TokenTreeNode element!");
        if (input.element->kind() != OperatorKind && input.element->kind() != SignalKind)
            throw Ctp::Error(Ctp::Error::InvalidExpression, "Last aggregate argument must be a subexpression!");
        if (!collectAggregateNodes(input).empty())
            throw Ctp::Error(Ctp::Error::InvalidExpression, "Nested aggregations not yet supported!");
        TokenTreeNode& reduction = node->children[1];
        if (!reduction.element || reduction.element->kind() != ParameterKind)
            throw Ctp::Error(Ctp::Error::InvalidExpression, "First aggregate argument must be the reduction type!");
        const auto id = static_cast<std::int32_t>(result.aggregates.size());
        const auto& word = static_cast<const ParameterElement&>(*reduction.element);
        if (word.isNumber)
            invalidOperand("Trying to access a number as string!");
        AggregateExpression aggregate { serializeTokenTree(input), toAggregateReduction(word.text) };
        result.aggregates.emplace(id, std::move(aggregate));
        node->element = std::make_unique<OperatorElement>(SourceCustomTimeline);
        node->children.clear();
        node->children.push_back(TokenTreeNode { std::make_unique<ParameterElement>(std::to_string(id)), {} });
    }
    result.expression = serializeTokenTree(root);
    return result;
}

} // namespace MetricExpressionParser
