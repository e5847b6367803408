#pragma once

// The metric expression parser: the element model, the element stack, the
// prepared expression that the workers build signal trees from, the token
// tree, and the split of "aggregate" operations that the boss computes.

#include "worker/signals/MetricExpressionLanguage.h"
#include "worker/signals/Signal.h"

#include "utils/CompressedSet.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace MetricExpressionParser {

enum ElementKind : std::int32_t {
    NoElement = 0,
    OperatorKind = 1,
    ParameterKind = 2,
    SignalKind = 3,
    IntegerListKind = 4,
    StateSelectionKind = 5,
};

class Element {
public:
    virtual ~Element() = default;
    virtual ElementKind kind() const = 0;
    virtual ElementPtr clone() const = 0;
};

class OperatorElement : public Element {
public:
    explicit OperatorElement(OperatorType type)
        : type(type)
    {
    }
    ElementKind kind() const override { return OperatorKind; }
    ElementPtr clone() const override { return std::make_unique<OperatorElement>(type); }

    OperatorType type;
};

// A text parameter (an operand as written) or an integer parameter (made by
// the parser for a converted keyword or a count).
class ParameterElement : public Element {
public:
    explicit ParameterElement(std::string text)
        : text(std::move(text))
    {
    }
    static std::unique_ptr<ParameterElement> integer(std::int32_t value);

    ElementKind kind() const override { return ParameterKind; }
    ElementPtr clone() const override;
    // Numeric: an integer parameter, or a text that reads as a number.
    bool isNumeric() const;

    std::string text;
    std::int32_t value = 0;
    bool isNumber = false;
};

class SigElement : public Element {
public:
    explicit SigElement(SignalPtr signal = nullptr, std::size_t depth = 0)
        : signal(std::move(signal))
        , depth(depth)
    {
    }
    ~SigElement() override { destroySignalTree(std::move(signal)); }
    ElementKind kind() const override { return SignalKind; }
    // std::logic_error "Cannot clone signal!".
    ElementPtr clone() const override;

    SignalPtr signal;
    // Operators nested in the signal, the signal's own included.
    std::size_t depth;
};

class IntegerListElement : public Element {
public:
    explicit IntegerListElement(CompressedSet<int> ranges)
        : ranges(std::move(ranges))
    {
    }
    ElementKind kind() const override { return IntegerListKind; }
    ElementPtr clone() const override { return std::make_unique<IntegerListElement>(ranges); }

    CompressedSet<int> ranges;
};

class StateSelectionElement : public Element {
public:
    explicit StateSelectionElement(CompressedSet<int> functions)
        : functions(std::move(functions))
    {
    }
    ElementKind kind() const override { return StateSelectionKind; }
    ElementPtr clone() const override;

    CompressedSet<int> functions;
    // The state mask, indexed by dense function index; filled once by the
    // graph construction.
    std::optional<std::vector<bool>> extraSelection;
};

// number of a parameter: its value, or its text read as a number;
// Ctp::Error 7 "Failed to parse '<text>' as number!".
double parseElementNumber(const ParameterElement& element);

// The operand stack of the parser and of the graph construction; its top
// is the last element. A failed pop leaves the stack unchanged.
class ElementStack {
public:
    bool empty() const { return m_elements.empty(); }
    std::size_t size() const { return m_elements.size(); }
    void push(ElementPtr element) { m_elements.push_back(std::move(element)); }

    // Ctp::Error 13 "No top element available!" on an empty stack.
    Element& topElement() const;
    std::unique_ptr<ParameterElement> popParameterElement();
    std::unique_ptr<SigElement> popSigElement();
    std::unique_ptr<IntegerListElement> popIntegerListElement();
    std::unique_ptr<StateSelectionElement> popStateSelectionElement();
    ElementPtr popAny();
    std::string popString();
    double popNumber();
    std::int32_t popInt();
    std::uint64_t popCount();

    // The deepest signal popped since the last reset.
    std::size_t poppedDepth() const { return m_poppedDepth; }
    void resetPoppedDepth() { m_poppedDepth = 0; }

private:
    template <typename T> std::unique_ptr<T> popAs(ElementKind kind);

    std::vector<ElementPtr> m_elements;
    std::size_t m_poppedDepth = 0;
};

struct PreparedExpression {
    ElementList items;
    std::vector<std::int64_t> argumentCounts;
};

struct TokenTreeNode {
    ElementPtr element;
    std::vector<TokenTreeNode> children;
};

struct AggregateExpression {
    std::string expression;
    AggregateReduction reduction = 0;
};

struct AggregateParseResult {
    std::string expression;
    std::map<std::int32_t, AggregateExpression> aggregates;
};

// Checks the expression operator by operator, converts keywords and
// counted lists, and caps its length, token count and operator nesting
// (MetricExpressionLimits, Ctp::Error 8).
PreparedExpression prepareExpression(const std::string& text);
TokenTreeNode buildTokenTree(const std::string& text);
std::vector<TokenTreeNode*> collectAggregateNodes(TokenTreeNode& node);
std::string serializeTokenTree(const TokenTreeNode& node);
AggregateParseResult parseWithAggregates(const std::string& text);

// A deep copy of every element, in order.
ElementList cloneElements(const ElementList& elements);

} // namespace MetricExpressionParser
