#include "worker/names/Demangle.h"

#include <llvm/Demangle/ItaniumDemangle.h>

#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace {

namespace itanium = llvm::itanium_demangle;

// The parser and the printer recurse once per nesting level of the name,
// up to about 100 bytes of stack per character of the worst names. Names up
// to this length are demangled on the caller's stack...
constexpr std::size_t callerStackLength = 2048;
// ...longer ones on a thread of their own with this much stack...
constexpr std::size_t helperStackSize = std::size_t { 64 } << 20;
// ...and names longer than this are kept as they are.
constexpr std::size_t maxSymbolLength = 64 * 1024;
// Back-references let a short name print an exponentially long text; names
// whose text could exceed this are kept as they are.
constexpr std::uint64_t maxTextLength = std::uint64_t { 1 } << 20;

// The parser's node memory: blocks freed together when parsing is done.
class NodeArena {
public:
    template <typename T, typename... Args> T* makeNode(Args&&... args)
    {
        return new (allocate(sizeof(T))) T(std::forward<Args>(args)...);
    }

    void* allocateNodeArray(std::size_t count) { return allocate(sizeof(itanium::Node*) * count); }

private:
    static constexpr std::size_t blockSize = 4096;
    static constexpr std::size_t alignment = alignof(std::max_align_t);

    void* allocate(std::size_t size)
    {
        size = (size + alignment - 1) / alignment * alignment;
        if (size > blockSize) {
            m_blocks.push_back(std::make_unique<std::max_align_t[]>(size / alignment));
            return m_blocks.back().get();
        }
        if (m_block == nullptr || m_used + size > blockSize) {
            m_blocks.push_back(std::make_unique<std::max_align_t[]>(blockSize / alignment));
            m_block = reinterpret_cast<char*>(m_blocks.back().get());
            m_used = 0;
        }
        void* memory = m_block + m_used;
        m_used += size;
        return memory;
    }

    std::vector<std::unique_ptr<std::max_align_t[]>> m_blocks;
    char* m_block = nullptr;
    std::size_t m_used = 0;
};

using Parser = itanium::ManglingParser<NodeArena>;

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b)
{
    return a > maxTextLength || b > maxTextLength ? maxTextLength + 1 : a + b;
}

std::uint64_t saturatingMultiply(std::uint64_t a, std::uint64_t b)
{
    if (a == 0 || b == 0)
        return 0;
    return a > (maxTextLength + 1) / b ? maxTextLength + 1 : a * b;
}

// An upper estimate of the length of a node's printed text. Shared nodes
// (back-references) are counted once per use, as the printer prints them;
// a pack expansion counts as often as its largest pack has elements.
class TextLengthEstimate {
public:
    struct Estimate {
        std::uint64_t length = 0;
        std::uint64_t largestPack = 1;
    };

    Estimate of(const itanium::Node* node)
    {
        if (node == nullptr)
            return {};
        if (const auto known = m_estimates.find(node); known != m_estimates.end())
            return known->second;
        // A node that refers back to itself prints nothing the second time.
        m_estimates.emplace(node, Estimate {});

        // Every node may print a little text of its own; the expansions of
        // the standard abbreviations print more.
        const auto kind = node->getKind();
        const bool abbreviation
            = kind == itanium::Node::KSpecialSubstitution || kind == itanium::Node::KExpandedSpecialSubstitution;
        Estimate estimate { abbreviation ? 96u : 8u, 1 };
        if (node->getKind() == itanium::Node::KForwardTemplateReference) {
            add(estimate, static_cast<const itanium::ForwardTemplateReference*>(node)->Ref);
        } else {
            node->visit([&](const auto* typed) {
                using Typed = std::remove_cv_t<std::remove_pointer_t<decltype(typed)>>;
                if constexpr (!std::is_same_v<Typed, itanium::ForwardTemplateReference>)
                    typed->match([&](const auto&... parts) { (add(estimate, parts), ...); });
            });
        }
        if (node->getKind() == itanium::Node::KParameterPackExpansion)
            estimate.length = saturatingMultiply(estimate.length, estimate.largestPack);
        m_estimates[node] = estimate;
        return estimate;
    }

private:
    template <typename Part> void add(Estimate& estimate, const Part& part)
    {
        using Plain = std::remove_cv_t<std::remove_reference_t<Part>>;
        if constexpr (std::is_convertible_v<Plain, const itanium::Node*>) {
            merge(estimate, of(part));
        } else if constexpr (std::is_same_v<Plain, itanium::NodeArray>) {
            estimate.largestPack = std::max<std::uint64_t>(estimate.largestPack, part.size());
            for (const itanium::Node* element : part)
                merge(estimate, of(element));
        } else if constexpr (std::is_same_v<Plain, itanium::StringView>) {
            estimate.length = saturatingAdd(estimate.length, part.size());
        } else {
            // Numbers, flags and kinds print a few characters at most.
            estimate.length = saturatingAdd(estimate.length, 24);
        }
    }

    static void merge(Estimate& into, const Estimate& part)
    {
        into.length = saturatingAdd(into.length, part.length);
        into.largestPack = std::max(into.largestPack, part.largestPack);
    }

    std::unordered_map<const itanium::Node*, Estimate> m_estimates;
};

// A function symbol printed under the options: without a return type when
// Ret is null, without attributes when Attrs is null, and with or without
// its parameter list.
class OptionFunctionEncoding final : public itanium::Node {
public:
    OptionFunctionEncoding(const Node* ret, const Node* name, itanium::NodeArray params, const Node* attrs,
        itanium::Qualifiers qualifiers, itanium::FunctionRefQual reference, bool showParams)
        : Node(KFunctionEncoding, Cache::Yes, Cache::No, Cache::Yes)
        , m_ret(ret)
        , m_name(name)
        , m_params(params)
        , m_attrs(attrs)
        , m_qualifiers(qualifiers)
        , m_reference(reference)
        , m_showParams(showParams)
    {
    }

    bool hasRHSComponentSlow(itanium::OutputBuffer&) const override { return true; }
    bool hasFunctionSlow(itanium::OutputBuffer&) const override { return true; }

    void printLeft(itanium::OutputBuffer& out) const override
    {
        if (m_ret != nullptr) {
            m_ret->printLeft(out);
            if (!m_ret->hasRHSComponent(out))
                out += " ";
        }
        m_name->print(out);
    }

    void printRight(itanium::OutputBuffer& out) const override
    {
        if (m_showParams) {
            out += "(";
            m_params.printWithComma(out);
            out += ")";
        }
        if (m_ret != nullptr)
            m_ret->printRight(out);
        printQualifiers(out, m_qualifiers, m_reference);
        if (m_attrs != nullptr)
            m_attrs->print(out);
    }

    static void printQualifiers(
        itanium::OutputBuffer& out, itanium::Qualifiers qualifiers, itanium::FunctionRefQual reference)
    {
        if (qualifiers & itanium::QualConst)
            out += " const";
        if (qualifiers & itanium::QualVolatile)
            out += " volatile";
        if (qualifiers & itanium::QualRestrict)
            out += " restrict";
        if (reference == itanium::FrefQualLValue)
            out += " &";
        else if (reference == itanium::FrefQualRValue)
            out += " &&";
    }

private:
    const Node* m_ret;
    const Node* m_name;
    itanium::NodeArray m_params;
    const Node* m_attrs;
    itanium::Qualifiers m_qualifiers;
    itanium::FunctionRefQual m_reference;
    bool m_showParams;
};

// A function type printed under the options.
class OptionFunctionType final : public itanium::Node {
public:
    OptionFunctionType(const Node* ret, itanium::NodeArray params, itanium::Qualifiers qualifiers,
        itanium::FunctionRefQual reference, const Node* exceptionSpec, bool showParams)
        : Node(KFunctionType, Cache::Yes, Cache::No, Cache::Yes)
        , m_ret(ret)
        , m_params(params)
        , m_qualifiers(qualifiers)
        , m_reference(reference)
        , m_exceptionSpec(exceptionSpec)
        , m_showParams(showParams)
    {
    }

    bool hasRHSComponentSlow(itanium::OutputBuffer&) const override { return true; }
    bool hasFunctionSlow(itanium::OutputBuffer&) const override { return true; }

    void printLeft(itanium::OutputBuffer& out) const override
    {
        if (m_ret != nullptr) {
            m_ret->printLeft(out);
            if (m_showParams)
                out += " ";
        }
    }

    void printRight(itanium::OutputBuffer& out) const override
    {
        if (m_showParams) {
            out += "(";
            m_params.printWithComma(out);
            out += ")";
        }
        if (m_ret != nullptr)
            m_ret->printRight(out);
        OptionFunctionEncoding::printQualifiers(out, m_qualifiers, m_reference);
        if (m_exceptionSpec != nullptr) {
            out += " ";
            m_exceptionSpec->print(out);
        }
    }

private:
    const Node* m_ret;
    itanium::NodeArray m_params;
    itanium::Qualifiers m_qualifiers;
    itanium::FunctionRefQual m_reference;
    const Node* m_exceptionSpec;
    bool m_showParams;
};

// A template argument list whose closing ">" may follow another directly.
class TightTemplateArgs final : public itanium::Node {
public:
    explicit TightTemplateArgs(itanium::NodeArray params)
        : Node(KTemplateArgs)
        , m_params(params)
    {
    }

    void printLeft(itanium::OutputBuffer& out) const override
    {
        out += "<";
        m_params.printWithComma(out);
        out += ">";
    }

private:
    itanium::NodeArray m_params;
};

// A pointer to member without the "::" between class and "*".
class ScopelessPointerToMember final : public itanium::Node {
public:
    ScopelessPointerToMember(const Node* classType, const Node* memberType)
        : Node(KPointerToMemberType, memberType->RHSComponentCache)
        , m_classType(classType)
        , m_memberType(memberType)
    {
    }

    bool hasRHSComponentSlow(itanium::OutputBuffer& out) const override { return m_memberType->hasRHSComponent(out); }

    void printLeft(itanium::OutputBuffer& out) const override
    {
        m_memberType->printLeft(out);
        out += enclosed(out) ? "(" : " ";
        m_classType->print(out);
        out += "*";
    }

    void printRight(itanium::OutputBuffer& out) const override
    {
        if (enclosed(out))
            out += ")";
        m_memberType->printRight(out);
    }

private:
    bool enclosed(itanium::OutputBuffer& out) const
    {
        return m_memberType->hasArray(out) || m_memberType->hasFunction(out);
    }

    const Node* m_classType;
    const Node* m_memberType;
};

// Rebuilds a parsed symbol's node tree so that the demangler's printer
// prints it under the options. Shared nodes are rebuilt once.
class OptionTree {
public:
    OptionTree(Parser& parser, DemangleOptions options)
        : m_parser(parser)
        , m_options(options)
    {
    }

    itanium::Node* of(const itanium::Node* node)
    {
        if (node == nullptr)
            return nullptr;
        if (const auto known = m_done.find(node); known != m_done.end())
            return known->second;
        // A node that refers back to itself is printed as it was parsed.
        m_done.emplace(node, const_cast<itanium::Node*>(node));
        itanium::Node* result = rebuild(node);
        m_done[node] = result;
        return result;
    }

private:
    bool has(DemangleOptions option) const { return (m_options & option) != 0; }

    itanium::Node* rebuild(const itanium::Node* node)
    {
        using itanium::Node;
        switch (node->getKind()) {
        case Node::KForwardTemplateReference: {
            const auto* reference = static_cast<const itanium::ForwardTemplateReference*>(node);
            return reference->Ref != nullptr ? of(reference->Ref) : const_cast<Node*>(node);
        }
        case Node::KDotSuffix: {
            Node* result = nullptr;
            static_cast<const itanium::DotSuffix*>(node)->match([&](const Node* prefix, itanium::StringView suffix) {
                result = has(DemangleOption::CloneSuffixes) ? m_parser.make<itanium::DotSuffix>(of(prefix), suffix)
                                                            : of(prefix);
            });
            return result;
        }
        case Node::KFunctionEncoding: {
            Node* result = nullptr;
            static_cast<const itanium::FunctionEncoding*>(node)->match(
                [&](const Node* ret, const Node* name, itanium::NodeArray params, const Node* attrs,
                    itanium::Qualifiers qualifiers, itanium::FunctionRefQual reference) {
                    result = m_parser.make<OptionFunctionEncoding>(has(DemangleOption::ReturnTypes) ? of(ret) : nullptr,
                        of(name), array(params), has(DemangleOption::Attributes) ? of(attrs) : nullptr, qualifiers,
                        reference, has(DemangleOption::Parameters));
                });
            return result;
        }
        case Node::KFunctionType: {
            Node* result = nullptr;
            static_cast<const itanium::FunctionType*>(node)->match(
                [&](const Node* ret, itanium::NodeArray params, itanium::Qualifiers qualifiers,
                    itanium::FunctionRefQual reference, const Node* exceptionSpec) {
                    result = m_parser.make<OptionFunctionType>(has(DemangleOption::ReturnTypes) ? of(ret) : nullptr,
                        array(params), qualifiers, reference, of(exceptionSpec), has(DemangleOption::Parameters));
                });
            return result;
        }
        case Node::KTemplateArgs:
            if (has(DemangleOption::TightAngleBrackets)) {
                Node* result = nullptr;
                static_cast<const itanium::TemplateArgs*>(node)->match(
                    [&](itanium::NodeArray params) { result = m_parser.make<TightTemplateArgs>(array(params)); });
                return result;
            }
            break;
        case Node::KNameWithTemplateArgs:
            if (!has(DemangleOption::TemplateArguments))
                return of(static_cast<const itanium::NameWithTemplateArgs*>(node)->Name);
            break;
        case Node::KNestedName:
            if (!has(DemangleOption::Scopes))
                return of(static_cast<const itanium::NestedName*>(node)->Name);
            break;
        case Node::KLocalName:
            if (!has(DemangleOption::Scopes))
                return of(static_cast<const itanium::LocalName*>(node)->Entity);
            break;
        case Node::KQualifiedName:
            if (!has(DemangleOption::Scopes)) {
                Node* result = nullptr;
                static_cast<const itanium::QualifiedName*>(node)->match(
                    [&](const Node*, const Node* name) { result = of(name); });
                return result;
            }
            break;
        case Node::KGlobalQualifiedName:
            if (!has(DemangleOption::Scopes)) {
                Node* result = nullptr;
                static_cast<const itanium::GlobalQualifiedName*>(node)->match([&](Node* child) { result = of(child); });
                return result;
            }
            break;
        case Node::KStdQualifiedName:
            if (!has(DemangleOption::Scopes))
                return of(static_cast<const itanium::StdQualifiedName*>(node)->Child);
            break;
        case Node::KPointerToMemberType:
            if (!has(DemangleOption::Scopes)) {
                Node* result = nullptr;
                static_cast<const itanium::PointerToMemberType*>(node)->match(
                    [&](const Node* classType, const Node* memberType) {
                        result = m_parser.make<ScopelessPointerToMember>(of(classType), of(memberType));
                    });
                return result;
            }
            break;
        case Node::KDeleteExpr:
            if (!has(DemangleOption::Scopes)) {
                Node* result = nullptr;
                static_cast<const itanium::DeleteExpr*>(node)->match([&](Node* operand, bool, bool isArray) {
                    result = m_parser.make<itanium::DeleteExpr>(of(operand), false, isArray);
                });
                return result;
            }
            break;
        case Node::KSpecialSubstitution:
            return of(spelled(static_cast<const itanium::SpecialSubstitution*>(node)->SSK, false));
        case Node::KExpandedSpecialSubstitution: {
            itanium::SpecialSubKind kind {};
            static_cast<const itanium::ExpandedSpecialSubstitution*>(node)->match(
                [&](itanium::SpecialSubKind k) { kind = k; });
            return of(spelled(kind, true));
        }
        default:
            break;
        }
        return rebuildParts(node);
    }

    // The standard abbreviations as ordinary nodes, so that the options
    // apply to their "std::" and argument lists too.
    itanium::Node* spelled(itanium::SpecialSubKind kind, bool expanded)
    {
        using K = itanium::SpecialSubKind;
        const auto stdName = [&](const char* name) {
            return m_parser.make<itanium::StdQualifiedName>(m_parser.make<itanium::NameType>(name));
        };
        const auto withArgs = [&](itanium::Node* name, std::initializer_list<itanium::Node*> args) {
            return m_parser.make<itanium::NameWithTemplateArgs>(
                name, m_parser.make<itanium::TemplateArgs>(m_parser.makeNodeArray(args.begin(), args.end())));
        };
        const auto charTraits
            = [&] { return withArgs(stdName("char_traits"), { m_parser.make<itanium::NameType>("char") }); };
        switch (kind) {
        case K::allocator:
            return stdName("allocator");
        case K::basic_string:
            return stdName("basic_string");
        case K::string:
            if (!expanded)
                return stdName("string");
            return withArgs(stdName("basic_string"),
                { m_parser.make<itanium::NameType>("char"), charTraits(),
                    withArgs(stdName("allocator"), { m_parser.make<itanium::NameType>("char") }) });
        case K::istream:
            return expanded
                ? withArgs(stdName("basic_istream"), { m_parser.make<itanium::NameType>("char"), charTraits() })
                : stdName("istream");
        case K::ostream:
            return expanded
                ? withArgs(stdName("basic_ostream"), { m_parser.make<itanium::NameType>("char"), charTraits() })
                : stdName("ostream");
        case K::iostream:
            return expanded
                ? withArgs(stdName("basic_iostream"), { m_parser.make<itanium::NameType>("char"), charTraits() })
                : stdName("iostream");
        }
        return stdName("");
    }

    itanium::NodeArray array(itanium::NodeArray nodes)
    {
        std::vector<itanium::Node*> rebuilt;
        rebuilt.reserve(nodes.size());
        bool changed = false;
        for (itanium::Node* element : nodes) {
            rebuilt.push_back(of(element));
            changed = changed || rebuilt.back() != element;
        }
        return changed ? m_parser.makeNodeArray(rebuilt.begin(), rebuilt.end()) : nodes;
    }

    template <typename Part> auto part(const Part& value, bool& changed)
    {
        if constexpr (std::is_convertible_v<Part, const itanium::Node*>) {
            itanium::Node* rebuilt = of(value);
            changed = changed || rebuilt != value;
            return rebuilt;
        } else if constexpr (std::is_same_v<Part, itanium::NodeArray>) {
            const itanium::NodeArray rebuilt = array(value);
            changed = changed || rebuilt.begin() != value.begin();
            return rebuilt;
        } else {
            return value;
        }
    }

    // Any other node: the same node again with its parts rebuilt; the node
    // itself when no part changed.
    itanium::Node* rebuildParts(const itanium::Node* node)
    {
        itanium::Node* result = const_cast<itanium::Node*>(node);
        node->visit([&](const auto* typed) {
            using Typed = std::remove_cv_t<std::remove_pointer_t<decltype(typed)>>;
            if constexpr (!std::is_same_v<Typed, itanium::ForwardTemplateReference>) {
                typed->match([&](const auto&... parts) {
                    bool changed = false;
                    auto rebuilt = std::make_tuple(part(parts, changed)...);
                    if (changed)
                        result = std::apply(
                            [&](auto&... args) { return m_parser.template make<Typed>(args...); }, rebuilt);
                });
            }
        });
        return result;
    }

    Parser& m_parser;
    DemangleOptions m_options;
    std::unordered_map<const itanium::Node*, itanium::Node*> m_done;
};

std::string printed(const itanium::Node* node)
{
    itanium::OutputBuffer output;
    if (!itanium::initializeOutputBuffer(nullptr, nullptr, output, 1024))
        throw std::bad_alloc();
    node->print(output);
    const std::unique_ptr<char, decltype(&std::free)> buffer(output.getBuffer(), &std::free);
    return std::string(buffer.get(), output.getCurrentPosition());
}

// The declaration context of a function symbol: the qualifier of its name,
// and for a local name the enclosing function, "::" and the local entity's
// context in the same way.
std::string declarationContext(OptionTree& tree, const itanium::Node* root)
{
    if (root->getKind() != itanium::Node::KFunctionEncoding)
        return {};
    std::string context;
    const itanium::Node* name = static_cast<const itanium::FunctionEncoding*>(root)->getName();
    while (name != nullptr) {
        if (name->getKind() == itanium::Node::KAbiTagAttr) {
            name = static_cast<const itanium::AbiTagAttr*>(name)->Base;
            continue;
        }
        if (name->getKind() == itanium::Node::KNameWithTemplateArgs) {
            name = static_cast<const itanium::NameWithTemplateArgs*>(name)->Name;
            continue;
        }
        if (name->getKind() == itanium::Node::KNestedName) {
            context += printed(tree.of(static_cast<const itanium::NestedName*>(name)->Qual));
        } else if (name->getKind() == itanium::Node::KLocalName) {
            const auto* local = static_cast<const itanium::LocalName*>(name);
            context += printed(tree.of(local->Encoding));
            context += "::";
            name = local->Entity;
            continue;
        }
        break;
    }
    return context;
}

using Result = std::pair<std::string, std::string>;

Result demangleHere(const std::string& symbol, DemangleOptions options)
{
    try {
        Parser parser(symbol.data(), symbol.data() + symbol.size());
        const itanium::Node* root = parser.parse();
        if (root == nullptr)
            return {};
        if (TextLengthEstimate().of(root).length > maxTextLength)
            return {};
        OptionTree tree(parser, options);
        std::string context = declarationContext(tree, root);
        return { printed(tree.of(root)), std::move(context) };
    } catch (const std::bad_alloc&) {
        return {};
    }
}

struct HelperCall {
    const std::string* symbol;
    DemangleOptions options;
    Result result;
};

void* runHelper(void* argument)
{
    auto* call = static_cast<HelperCall*>(argument);
    try {
        call->result = demangleHere(*call->symbol, call->options);
    } catch (...) {
        // Nothing may leave a thread's start routine; the name stays as given.
        call->result = {};
    }
    return nullptr;
}

// Demangles on a thread with a stack large enough for the longest names.
Result demangleOnLargeStack(const std::string& symbol, DemangleOptions options)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return {};
    HelperCall call { &symbol, options, {} };
    pthread_t thread;
    const bool started = pthread_attr_setstacksize(&attributes, helperStackSize) == 0
        && pthread_create(&thread, &attributes, &runHelper, &call) == 0;
    pthread_attr_destroy(&attributes);
    if (!started)
        return {};
    pthread_join(thread, nullptr);
    return std::move(call.result);
}

Result demangleChecked(const char* name, std::size_t length, DemangleOptions options)
{
    if (name == nullptr || length == 0 || length > maxSymbolLength)
        return {};
    const std::string symbol(name, length);
    return length <= callerStackLength ? demangleHere(symbol, options) : demangleOnLargeStack(symbol, options);
}

} // namespace

std::pair<std::string, std::string> demangleSymbol(const char* symbol, DemangleOptions options)
{
    if (symbol == nullptr)
        return {};
    // Reads no further than one byte past the longest name it accepts.
    const std::size_t length = strnlen(symbol, maxSymbolLength + 1);
    return demangleChecked(symbol, length, options);
}

std::string contextGroupName(const char* name)
{
    using namespace DemangleOption;
    std::string context = demangleSymbol(name, Scopes | Parameters | Attributes | CloneSuffixes).second;
    if (context == "std" || (context.size() >= 5 && context.compare(0, 5, "std::") == 0))
        return "std";
    return context;
}

std::string demangleSymbol(const char* name, std::size_t length)
{
    // Only "_Z..." names are mangled function names; the demangler would
    // otherwise read plain words such as "f" or "i" as type encodings.
    if (name == nullptr || length < 3 || name[0] != '_' || name[1] != 'Z')
        return {};
    // A NUL inside would end the name early for every later reader.
    if (std::string_view(name, length).find('\0') != std::string_view::npos)
        return {};
    using namespace DemangleOption;
    return demangleChecked(name, length, Scopes | TemplateArguments | Parameters | Attributes | CloneSuffixes).first;
}
