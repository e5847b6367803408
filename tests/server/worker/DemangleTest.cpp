#include "worker/names/Demangle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct DemangleCase {
    const char* name;
    std::string symbol;
    std::string expected;
};

void PrintTo(const DemangleCase& c, std::ostream* out)
{
    *out << c.name;
}

class DemangleCases : public ::testing::TestWithParam<DemangleCase> { };

TEST_P(DemangleCases, GiveTheDisplayText)
{
    const DemangleCase& c = GetParam();
    EXPECT_EQ(demangleSymbol(c.symbol.data(), c.symbol.size()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Names, DemangleCases,
    ::testing::Values(DemangleCase { "function", "_Z3fooi", "foo(int)" },
        DemangleCase { "scopes and qualifiers", "_ZNK2ns5Shape4areaEv", "ns::Shape::area() const" },
        DemangleCase { "reference qualifier", "_ZNR1A1fEv", "A::f() &" },
        DemangleCase { "template function without its return type", "_Z3maxIiET_S0_S0_", "max<int>(int, int)" },
        DemangleCase { "nested template arguments end apart", "_Z1fISt6vectorIS0_IiSaIiEESaIS2_EEEvT_",
            "f<std::vector<std::vector<int, std::allocator<int> >, "
            "std::allocator<std::vector<int, std::allocator<int> > > > >"
            "(std::vector<std::vector<int, std::allocator<int> >, "
            "std::allocator<std::vector<int, std::allocator<int> > > >)" },
        DemangleCase { "clone suffix", "_Z3foov.cold", "foo() (.cold)" },
        DemangleCase { "clone of a template function", "_Z3maxIiET_S0_S0_.isra.0", "max<int>(int, int) (.isra.0)" },
        DemangleCase { "local entity", "_ZZ4mainE1x", "main::x" },
        DemangleCase { "variable", "_ZN2ns7counterE", "ns::counter" },
        DemangleCase { "special name", "_ZTV5Shape", "vtable for Shape" },
        DemangleCase { "constructor", "_ZN5ShapeC2Ei", "Shape::Shape(int)" }, DemangleCase { "plain name", "main", "" },
        DemangleCase { "plain name that is a type code", "i", "" }, DemangleCase { "too short", "_Z", "" },
        DemangleCase { "not a mangled name", "_Zombie", "" },
        DemangleCase { "characters after the symbol", "_Z3fooi)", "" },
        DemangleCase { "a cut symbol", "_ZN2ns5Sha", "" }),
    [](const ::testing::TestParamInfo<DemangleCase>& info) {
        std::string name = info.param.name;
        for (char& c : name)
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

struct OptionCase {
    const char* name;
    const char* symbol;
    DemangleOptions options;
    std::string text;
    std::string context;
};

void PrintTo(const OptionCase& c, std::ostream* out)
{
    *out << c.name;
}

class DemangleOptionCases : public ::testing::TestWithParam<OptionCase> { };

TEST_P(DemangleOptionCases, PrintTheTextAndContext)
{
    const OptionCase& c = GetParam();
    const auto [text, context] = demangleSymbol(c.symbol, c.options);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(context, c.context);
}

using namespace DemangleOption;
constexpr DemangleOptions all = 0x7f;
constexpr DemangleOptions loose = all & ~TightAngleBrackets;

INSTANTIATE_TEST_SUITE_P(Options, DemangleOptionCases,
    ::testing::Values(OptionCase { "everything", "_Z3maxIiET_S0_S0_", loose, "int max<int>(int, int)", "" },
        OptionCase { "no return type", "_Z3maxIiET_S0_S0_", loose & ~ReturnTypes, "max<int>(int, int)", "" },
        OptionCase {
            "no template arguments", "_Z3maxIiET_S0_S0_", loose & ~TemplateArguments, "int max(int, int)", "" },
        OptionCase { "no parameters", "_Z3maxIiET_S0_S0_", loose & ~Parameters, "int max<int>", "" },
        OptionCase { "nothing", "_Z3maxIiET_S0_S0_", 0, "max", "" },
        OptionCase { "member with scopes", "_ZNK2ns5Shape4areaEv", loose, "ns::Shape::area() const", "ns::Shape" },
        OptionCase { "member without scopes", "_ZNK2ns5Shape4areaEv", loose & ~Scopes, "area() const", "Shape" },
        OptionCase { "member without parameters keeps its qualifiers", "_ZNK2ns5Shape4areaEv", loose & ~Parameters,
            "ns::Shape::area const", "ns::Shape" },
        OptionCase { "context without template arguments", "_ZN2ns1AIiE3getEv", 0x3a, "ns::A::get()", "ns::A" },
        OptionCase { "context with template arguments", "_ZN2ns1AIiE3getEv", 0x3e, "ns::A<int>::get()", "ns::A<int>" },
        OptionCase { "nested lists apart", "_Z1fISt6vectorIS0_IiSaIiEESaIS2_EEEvT_", loose & ~Parameters,
            "void f<std::vector<std::vector<int, std::allocator<int> >, "
            "std::allocator<std::vector<int, std::allocator<int> > > > >",
            "" },
        OptionCase { "nested lists tight", "_Z1fISt6vectorIS0_IiSaIiEESaIS2_EEEvT_", all & ~Parameters,
            "void f<std::vector<std::vector<int, std::allocator<int>>, "
            "std::allocator<std::vector<int, std::allocator<int>>>>>",
            "" },
        OptionCase { "standard abbreviation without std", "_ZNSs4sizeEv", loose & ~Scopes, "size()", "string" },
        OptionCase { "standard abbreviation with std", "_ZNSs4sizeEv", loose, "std::string::size()", "std::string" },
        OptionCase { "expanded abbreviation without std", "_Z1fSo", loose & ~Scopes, "f(ostream)", "" },
        OptionCase { "clone with suffix", "_Z3foov.cold", loose, "foo() (.cold)", "" },
        OptionCase { "clone without suffix", "_Z3foov.cold", loose & ~CloneSuffixes, "foo()", "" },
        OptionCase { "local class", "_ZZ3bariEN5Local3fooEv", loose, "bar(int)::Local::foo()", "bar(int)::Local" },
        OptionCase { "local class without parameters", "_ZZ3bariEN5Local3fooEv", loose & ~Parameters, "bar::Local::foo",
            "bar::Local" },
        OptionCase { "pointer to member", "_Z1fM1AFivE", loose, "f(int (A::*)())", "" },
        OptionCase { "pointer to member without scopes", "_Z1fM1AFivE", loose & ~Scopes, "f(int (A*)())", "" },
        OptionCase { "function type argument", "_Z1fIFivEEvv", loose, "void f<int ()>()", "" },
        OptionCase { "function type without return types and parameters", "_Z1fIFivEEvv",
            loose & ~ReturnTypes & ~Parameters, "f<>", "" },
        OptionCase { "attributes", "_Z1fUa9enable_ifIXLi1EEEv", loose, "f() [enable_if:1]", "" },
        OptionCase { "no attributes", "_Z1fUa9enable_ifIXLi1EEEv", loose & ~Attributes, "f()", "" },
        OptionCase { "global delete", "_Z1gIiEvDTgsdlfp_E", loose, "void g<int>(decltype(::deletefp))", "" },
        OptionCase { "global delete without scopes", "_Z1gIiEvDTgsdlfp_E", loose & ~Scopes,
            "void g<int>(decltype(deletefp))", "" },
        OptionCase { "variable", "_ZN2ns7counterE", loose, "ns::counter", "" },
        OptionCase { "special name", "_ZTV5Shape", loose, "vtable for Shape", "" },
        OptionCase { "one-letter type code", "i", loose, "int", "" },
        OptionCase { "plain name", "main", loose, "", "" },
        OptionCase { "characters after the symbol", "_Z3fooi)", loose, "", "" }),
    [](const ::testing::TestParamInfo<OptionCase>& info) {
        std::string name = info.param.name;
        for (char& c : name)
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(DemangleTest, ContextGroupNames)
{
    const std::vector<std::pair<const char*, std::string>> cases = {
        { "_ZNK2ns5Shape4areaEv", "ns::Shape" },
        { "_ZN2ns1AIiE3getEv", "ns::A" },
        { "_ZNSt3__16vectorIiE9push_backEv", "std" },
        { "_ZNSt6chrono3nowEv", "std" },
        // A name right in std is no nested name: it has no context.
        { "_ZSt4sortv", "" },
        { "_ZNSs4sizeEv", "std" },
        { "_ZZ3bariEN5Local3fooEv", "bar(int)::Local" },
        { "_Z3fooi", "" },
        { "_Z3foov.cold", "" },
        { "_ZN2ns7counterE", "" },
        { "main", "" },
        { "", "" },
    };
    for (const auto& [symbol, group] : cases)
        EXPECT_EQ(contextGroupName(symbol), group) << symbol;
    EXPECT_EQ(contextGroupName(nullptr), "");
}

TEST(DemangleTest, ReadsOnlyTheGivenLength)
{
    const char text[] = "_Z3fooi_and_more";
    EXPECT_EQ(demangleSymbol(text, std::size_t { 7 }), "foo(int)");
    EXPECT_EQ(demangleSymbol(nullptr, std::size_t { 0 }), "");
    const std::string withNul("_Z3fooi\0i", 9);
    EXPECT_EQ(demangleSymbol(withNul.data(), withNul.size()), "");
}

// Names from a trace file are outside input: neither their nesting nor
// their back-references may exhaust the stack or the memory.
TEST(DemangleTest, DeeplyNestedNamesAreDemangledOnALargeStack)
{
    for (const std::size_t depth : { 500u, 20'000u }) {
        const std::string symbol = "_Z1f" + std::string(depth, 'P') + "v";
        const std::string text = demangleSymbol(symbol.data(), symbol.size());
        EXPECT_EQ(text, "f(void" + std::string(depth, '*') + ")") << depth;
        EXPECT_EQ(demangleSymbol(symbol.c_str(), DemangleOptions { 0x7f }).first, text) << depth;
    }
}

TEST(DemangleTest, OverlongNamesAreKeptAsTheyAre)
{
    const std::string symbol = "_Z1f" + std::string(100'000, 'P') + "v";
    EXPECT_EQ(demangleSymbol(symbol.data(), symbol.size()), "");
    EXPECT_EQ(demangleSymbol(symbol.c_str(), DemangleOptions { 0x7f }).first, "");
}

TEST(DemangleTest, NamesThatWouldPrintHugeTextsAreKeptAsTheyAre)
{
    // Each parameter is a pair of the previous one: S0_ = pair<int, int>,
    // S1_ = pair<S0_, S0_>, ..., so the text doubles per parameter.
    const auto symbolWith = [](int levels) {
        std::string symbol = "_Z1fSt4pairIiiE";
        for (int level = 1; level < levels; ++level) {
            std::string previous = "S";
            previous += std::to_string(level - 1);
            previous += '_';
            symbol += "S_I";
            symbol += previous;
            symbol += previous;
            symbol += 'E';
        }
        return symbol;
    };
    const std::string small = symbolWith(3);
    EXPECT_EQ(
        demangleSymbol(small.c_str(), DemangleOptions { 0x3e }).first, demangleSymbol(small.data(), small.size()));
    EXPECT_EQ(demangleSymbol(small.data(), small.size()),
        "f(std::pair<int, int>, std::pair<std::pair<int, int>, std::pair<int, int> >, "
        "std::pair<std::pair<std::pair<int, int>, std::pair<int, int> >, "
        "std::pair<std::pair<int, int>, std::pair<int, int> > >)");
    const std::string huge = symbolWith(60);
    EXPECT_LT(huge.size(), 2000u);
    EXPECT_EQ(demangleSymbol(huge.data(), huge.size()), "");
    EXPECT_EQ(demangleSymbol(huge.c_str(), DemangleOptions { 0x7f }), (std::pair<std::string, std::string> {}));
}

} // namespace
