#include "worker/Demangle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct DemangleCase
{
    const char* name;
    std::string symbol;
    std::string expected;
};

void PrintTo(const DemangleCase& c, std::ostream* out)
{
    *out << c.name;
}

class DemangleCases : public ::testing::TestWithParam<DemangleCase>
{
};

TEST_P(DemangleCases, GiveTheDisplayText)
{
    const DemangleCase& c = GetParam();
    EXPECT_EQ(demangleSymbol(c.symbol.data(), c.symbol.size()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, DemangleCases,
    ::testing::Values(
        DemangleCase{"function", "_Z3fooi", "foo(int)"},
        DemangleCase{"scopes and qualifiers", "_ZNK2ns5Shape4areaEv", "ns::Shape::area() const"},
        DemangleCase{"reference qualifier", "_ZNR1A1fEv", "A::f() &"},
        DemangleCase{"template function without its return type", "_Z3maxIiET_S0_S0_", "max<int>(int, int)"},
        DemangleCase{"nested template arguments end apart", "_Z1fISt6vectorIS0_IiSaIiEESaIS2_EEEvT_",
                     "f<std::vector<std::vector<int, std::allocator<int> >, "
                     "std::allocator<std::vector<int, std::allocator<int> > > > >"
                     "(std::vector<std::vector<int, std::allocator<int> >, "
                     "std::allocator<std::vector<int, std::allocator<int> > > >)"},
        DemangleCase{"clone suffix", "_Z3foov.cold", "foo() (.cold)"},
        DemangleCase{"clone of a template function", "_Z3maxIiET_S0_S0_.isra.0", "max<int>(int, int) (.isra.0)"},
        DemangleCase{"local entity", "_ZZ4mainE1x", "main::x"},
        DemangleCase{"variable", "_ZN2ns7counterE", "ns::counter"},
        DemangleCase{"special name", "_ZTV5Shape", "vtable for Shape"},
        DemangleCase{"constructor", "_ZN5ShapeC2Ei", "Shape::Shape(int)"},
        DemangleCase{"plain name", "main", ""},
        DemangleCase{"plain name that is a type code", "i", ""},
        DemangleCase{"too short", "_Z", ""},
        DemangleCase{"not a mangled name", "_Zombie", ""},
        DemangleCase{"characters after the symbol", "_Z3fooi)", ""},
        DemangleCase{"a cut symbol", "_ZN2ns5Sha", ""}),
    [](const ::testing::TestParamInfo<DemangleCase>& info) {
        std::string name = info.param.name;
        for (char& c : name)
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(DemangleTest, ReadsOnlyTheGivenLength)
{
    const char text[] = "_Z3fooi_and_more";
    EXPECT_EQ(demangleSymbol(text, 7), "foo(int)");
    EXPECT_EQ(demangleSymbol(nullptr, 0), "");
    const std::string withNul("_Z3fooi\0i", 9);
    EXPECT_EQ(demangleSymbol(withNul.data(), withNul.size()), "");
}

// Names from a trace file are outside input: neither their nesting nor
// their back-references may exhaust the stack or the memory.
TEST(DemangleTest, DeeplyNestedNamesAreDemangledOnALargeStack)
{
    for (const std::size_t depth : {500u, 20'000u}) {
        const std::string symbol = "_Z1f" + std::string(depth, 'P') + "v";
        const std::string text = demangleSymbol(symbol.data(), symbol.size());
        EXPECT_EQ(text, "f(void" + std::string(depth, '*') + ")") << depth;
    }
}

TEST(DemangleTest, OverlongNamesAreKeptAsTheyAre)
{
    const std::string symbol = "_Z1f" + std::string(100'000, 'P') + "v";
    EXPECT_EQ(demangleSymbol(symbol.data(), symbol.size()), "");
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
    EXPECT_EQ(demangleSymbol(small.data(), small.size()),
              "f(std::pair<int, int>, std::pair<std::pair<int, int>, std::pair<int, int> >, "
              "std::pair<std::pair<std::pair<int, int>, std::pair<int, int> >, "
              "std::pair<std::pair<int, int>, std::pair<int, int> > >)");
    const std::string huge = symbolWith(60);
    EXPECT_LT(huge.size(), 2000u);
    EXPECT_EQ(demangleSymbol(huge.data(), huge.size()), "");
}

} // namespace
