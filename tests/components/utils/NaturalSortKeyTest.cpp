#include "utils/NaturalSortKey.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <ostream>

// Readable failure messages.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

bool less(const QString& a, const QString& b)
{
    return NaturalSortKey(a, 0) < NaturalSortKey(b, 1);
}

TEST(NaturalSortKey, Order)
{
    const std::vector<std::pair<QString, QString>> ordered {
        { "file2", "file10" },
        { "File", "file" },
        { "a1", "ab" },
        { "x", "x1" },
        { "rank 2", "rank 10" },
        { "a9c", "a10b" },
        { "10", "a" },
        { "", "a" },
        { "", "0" },
        { "x1", "x 1" },
        { "B", "a" },
        { "z", "\u00e4" },
        { "1.5", "1.10" },
        { "-3", "-4" },
        { "file1x", "file01y" },
    };
    for (const auto& [a, b] : ordered) {
        EXPECT_TRUE(less(a, b)) << a.toStdString() << " < " << b.toStdString();
        EXPECT_FALSE(less(b, a)) << b.toStdString() << " !< " << a.toStdString();
    }

    const std::vector<std::pair<QString, QString>> equal {
        { "file007", "file7" }, { "same", "same" }, { "", "" },
        { "x" + QString(400, '9'), "x0" }, // beyond the range of double: 0
    };
    for (const auto& [a, b] : equal) {
        EXPECT_FALSE(less(a, b)) << a.toStdString();
        EXPECT_FALSE(less(b, a)) << b.toStdString();
    }
}

TEST(NaturalSortKey, CopiesKeepTheirOwnText)
{
    std::vector<NaturalSortKey> keys;
    appendNaturalSortKey(keys, 0, "beta2");
    appendNaturalSortKey(keys, 1, "alpha10");
    std::vector<NaturalSortKey> copies = keys;
    keys.clear();
    keys.shrink_to_fit();
    for (int i = 0; i < 100; ++i)
        appendNaturalSortKey(copies, i + 2, QString("gamma%1").arg(i));
    EXPECT_TRUE(copies[1] < copies[0]);
    EXPECT_TRUE(copies[0] < copies[2]);
}

TEST(NaturalSortKey, SortStringsStably)
{
    QStringList texts { "file10", "file007", "File", "file2", "file7", "x1", "x", "", "file" };
    const auto identity = [](const QString& s) { return s; };
    sortStringsNaturally(texts.begin(), texts.end(), identity);
    EXPECT_EQ(texts, (QStringList { "", "File", "file", "file2", "file007", "file7", "file10", "x", "x1" }));

    // Sorted by a key of their own: the element order follows the key.
    QStringList entries { "b:item 10", "a:item 9", "c:item 9" };
    sortStringsNaturally(entries.begin(), entries.end(), [](const QString& s) { return s.mid(2); });
    EXPECT_EQ(entries, (QStringList { "a:item 9", "c:item 9", "b:item 10" }));

    QString plain[] = { "n3", "n1", "n2" };
    sortStringsNaturally(std::begin(plain), std::end(plain), identity);
    EXPECT_EQ(plain[0], "n1");
    EXPECT_EQ(plain[2], "n3");
}

TEST(NaturalSortKey, EmptyKeyFunction)
{
    QStringList none;
    EXPECT_NO_THROW(sortStringsNaturally(none.begin(), none.end(), {}));
    QStringList some { "b", "a" };
    EXPECT_THROW(sortStringsNaturally(some.begin(), some.end(), {}), std::bad_function_call);
    EXPECT_EQ(some, (QStringList { "b", "a" }));
}

} // namespace
