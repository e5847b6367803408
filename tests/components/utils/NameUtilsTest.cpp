#include "utils/NameUtils.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> texts(const std::vector<utils::NameToken>& tokens)
{
    std::vector<std::string> result;
    for (const auto& token : tokens)
        result.push_back(token.text);
    return result;
}

TEST(NameUtilsTokenize, SplitsScopesTemplatesAndParameters)
{
    const auto tokens = utils::tokenizeName("std::vector<int> f(x1)");
    EXPECT_EQ(texts(tokens),
        (std::vector<std::string> { "std", ":", ":", "vector", "<", "int", ">", " ", "f", "(", "x1", ")" }));
    for (const auto& token : tokens) {
        const bool identifier = token.text == "std" || token.text == "vector" || token.text == "int"
            || token.text == "f" || token.text == "x1";
        EXPECT_EQ(token.kind, identifier ? utils::NameToken::Identifier : utils::NameToken::Other) << token.text;
    }
}

TEST(NameUtilsTokenize, DigitsAndHighBytesStandAlone)
{
    const auto tokens = utils::tokenizeName("12ab_3\xC3\xA4z");
    EXPECT_EQ(texts(tokens), (std::vector<std::string> { "1", "2", "ab_3", "\xC3", "\xA4", "z" }));
    EXPECT_EQ(tokens[0].kind, utils::NameToken::Other);
    EXPECT_EQ(tokens[2].kind, utils::NameToken::Identifier);
    EXPECT_EQ(tokens[3].kind, utils::NameToken::Other);
    EXPECT_TRUE(utils::tokenizeName("").empty());
}

TEST(NameUtilsTemplates, Removal)
{
    const std::vector<std::pair<std::string, std::string>> cases {
        { "std::vector<std::pair<int, double>>::push_back", "std::vector::push_back" },
        { "bool operator<(const A&, const A&)", "bool operator<(const A&, const A&)" },
        { "std::ostream& operator<<(std::ostream&, const X&)", "std::ostream& operator<<(std::ostream&, const X&)" },
        { "bool operator>(B, B)", "bool operator>(B, B)" },
        { "void f(T) [with T = int]", "void f(T) " },
        { "void f(T) [with T = int", "void f(T) " },
        { "a[2] g [with T = int]", "a[2] g " },
        { "operator()<int>", "operator()<int>" },
        { "Foo<Bar<Baz>>::Foo(int)", "Foo::Foo(int)" },
        { "a > b", "a > b" }, // a '>' without '<' is kept
        { "Foo<int", "Foo" },
        { "main", "main" },
        { "", "" },
    };
    for (const auto& [input, expected] : cases) {
        std::string name = input;
        utils::removeTemplateArguments(name);
        EXPECT_EQ(name, expected) << input;
    }
}

} // namespace
