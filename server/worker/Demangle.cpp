#include "worker/Demangle.h"

#include <llvm/Demangle/ItaniumDemangle.h>

#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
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
constexpr std::size_t helperStackSize = std::size_t{64} << 20;
// ...and names longer than this are kept as they are.
constexpr std::size_t maxSymbolLength = 64 * 1024;
// Back-references let a short name print an exponentially long text; names
// whose text could exceed this are kept as they are.
constexpr std::uint64_t maxTextLength = std::uint64_t{1} << 20;

// The parser's node memory: blocks freed together when parsing is done.
class NodeArena
{
public:
    template<typename T, typename... Args>
    T* makeNode(Args&&... args)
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
class TextLengthEstimate
{
public:
    struct Estimate
    {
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
        m_estimates.emplace(node, Estimate{});

        // Every node may print a little text of its own; the expansions of
        // the standard abbreviations print more.
        const auto kind = node->getKind();
        const bool abbreviation = kind == itanium::Node::KSpecialSubstitution
            || kind == itanium::Node::KExpandedSpecialSubstitution;
        Estimate estimate{abbreviation ? 96u : 8u, 1};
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
    template<typename Part>
    void add(Estimate& estimate, const Part& part)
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

// A function symbol's text without its return type: a display name shows
// what is called, not what it returns.
const itanium::Node* withoutReturnType(Parser& parser, const itanium::Node* root)
{
    if (root->getKind() == itanium::Node::KDotSuffix) {
        const itanium::Node* prefix = nullptr;
        itanium::StringView suffix;
        static_cast<const itanium::DotSuffix*>(root)->match([&](const itanium::Node* p, itanium::StringView s) {
            prefix = p;
            suffix = s;
        });
        const itanium::Node* inner = withoutReturnType(parser, prefix);
        return inner == prefix ? root : parser.make<itanium::DotSuffix>(inner, suffix);
    }
    if (root->getKind() != itanium::Node::KFunctionEncoding)
        return root;
    const itanium::Node* result = root;
    static_cast<const itanium::FunctionEncoding*>(root)->match(
        [&](const itanium::Node* ret, const itanium::Node* name, itanium::NodeArray params,
            const itanium::Node* attributes, itanium::Qualifiers qualifiers, itanium::FunctionRefQual reference) {
            if (ret != nullptr)
                result = parser.make<itanium::FunctionEncoding>(nullptr, name, params, attributes, qualifiers,
                                                                reference);
        });
    return result;
}

std::string demangleHere(const std::string& symbol)
{
    try {
        Parser parser(symbol.data(), symbol.data() + symbol.size());
        const itanium::Node* root = parser.parse();
        if (root == nullptr)
            return {};
        root = withoutReturnType(parser, root);
        if (TextLengthEstimate().of(root).length > maxTextLength)
            return {};

        itanium::OutputBuffer output;
        if (!itanium::initializeOutputBuffer(nullptr, nullptr, output, 1024))
            return {};
        root->print(output);
        const std::unique_ptr<char, decltype(&std::free)> buffer(output.getBuffer(), &std::free);
        return std::string(buffer.get(), output.getCurrentPosition());
    } catch (const std::bad_alloc&) {
        return {};
    }
}

struct HelperCall
{
    const std::string* symbol;
    std::string result;
};

void* runHelper(void* argument)
{
    auto* call = static_cast<HelperCall*>(argument);
    try {
        call->result = demangleHere(*call->symbol);
    } catch (...) {
        // Nothing may leave a thread's start routine; the name stays as given.
        call->result.clear();
    }
    return nullptr;
}

// Demangles on a thread with a stack large enough for the longest names.
std::string demangleOnLargeStack(const std::string& symbol)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return {};
    HelperCall call{&symbol, {}};
    pthread_t thread;
    const bool started = pthread_attr_setstacksize(&attributes, helperStackSize) == 0
        && pthread_create(&thread, &attributes, &runHelper, &call) == 0;
    pthread_attr_destroy(&attributes);
    if (!started)
        return {};
    pthread_join(thread, nullptr);
    return std::move(call.result);
}

} // namespace

std::string demangleSymbol(const char* name, std::size_t length)
{
    // Only "_Z..." names are mangled function names; the demangler would
    // otherwise read plain words such as "f" or "i" as type encodings.
    if (name == nullptr || length < 3 || length > maxSymbolLength || name[0] != '_' || name[1] != 'Z')
        return {};
    const std::string symbol(name, length);
    // A NUL inside would end the name early for every later reader.
    if (symbol.find('\0') != std::string::npos)
        return {};
    return length <= callerStackLength ? demangleHere(symbol) : demangleOnLargeStack(symbol);
}
