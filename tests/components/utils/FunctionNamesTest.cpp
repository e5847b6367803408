#include "utils/FunctionNames.h"

#include <QFontMetrics>
#include <QStringList>
#include <gtest/gtest.h>

#include <ostream>

// Readable failure messages.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

class FunctionNamesTest : public ::testing::Test {
protected:
    QFontMetrics metrics { QFont("DejaVu Sans", 10) };
};

TEST_F(FunctionNamesTest, StepsInOrder)
{
    const QString name = "std::vector<int> ns::f<T>(int) const [with T = int]";
    QStringList seen;
    const auto rejectAll = [&seen](const QString& text, int, const QFontMetrics&) {
        seen.append(text);
        return false;
    };
    const QString result = utils::shortenFunctionName(name, 1000, metrics, rejectAll);
    EXPECT_EQ(seen,
        (QStringList { name, "std::vector<int> ns::f<T>(int) const", "std::vector ns::f(int) const",
            "std::vector ns::f const", "f const" }));
    // Wide enough for all of "f const": eliding changes nothing.
    EXPECT_EQ(result, "f const");
}

TEST_F(FunctionNamesTest, ReturnsFirstFormThatFits)
{
    const auto atMost = [](qsizetype length) {
        return [length](const QString& text, int, const QFontMetrics&) { return text.size() <= length; };
    };
    const QString name = "ns::f(int) const";
    EXPECT_EQ(utils::shortenFunctionName(name, 10, metrics, atMost(100)), name);
    EXPECT_EQ(utils::shortenFunctionName(name, 10, metrics, atMost(11)), "ns::f const");
    EXPECT_EQ(utils::shortenFunctionName(name, 10, metrics, atMost(7)), "f const");
}

TEST_F(FunctionNamesTest, ElidesWhenNothingFits)
{
    const auto rejectAll = [](const QString&, int, const QFontMetrics&) { return false; };
    const QString longName = "a_rather_long_function_name_without_any_scope";
    const int width = metrics.horizontalAdvance(QStringLiteral("a_rather_l\u2026_scope"));
    const QString elided = utils::shortenFunctionName(longName, width, metrics, rejectAll);
    EXPECT_TRUE(elided.contains(QChar(0x2026))) << elided.toStdString();
    EXPECT_LT(elided.size(), longName.size());

    // Room for the ellipsis alone leaves nothing worth showing.
    const int ellipsisOnly = metrics.horizontalAdvance(QChar(0x2026));
    EXPECT_EQ(utils::shortenFunctionName(longName, ellipsisOnly, metrics, rejectAll), QString());
}

TEST(FunctionNamesParts, RemoveParameterListAndScope)
{
    const std::vector<std::pair<QString, QString>> parameterCases {
        { "ns::f(int) const", "ns::f const" },
        { "f(a(b)c)x", "fx" },
        { "f)(", "f)(" },
        { "f(", "f(" },
        { "f", "f" },
    };
    for (auto [name, expected] : parameterCases) {
        utils::removeParameterList(name);
        EXPECT_EQ(name, expected);
    }
    const std::vector<std::pair<QString, QString>> scopeCases { { "a::b::c", "c" }, { "ns::f const", "f const" },
        { "plain", "plain" }, { "tail::", "" } };
    for (auto [name, expected] : scopeCases) {
        utils::removeScope(name);
        EXPECT_EQ(name, expected);
    }
}

} // namespace
