#include "utils/QtVariantConversion.h"

#include "support/MessageLog.h"

#include <QRect>
#include <QStringList>

#include <gtest/gtest.h>

#include <unordered_map>

namespace {

using testsupport::MessageLog;

enum class Shade { Light = 1, Dark = 7 };

const QString unconvertible = QStringLiteral("Can't convert QVariant to the requested type!");

TEST(QtVariantConversion, ConvertibleValuesConvertSilently)
{
    MessageLog log;
    EXPECT_EQ(utils::fromVariant<bool>(QVariant(true)), true);
    EXPECT_EQ(utils::fromVariant<bool>(QVariant(QStringLiteral("true"))), true);
    EXPECT_EQ(utils::fromVariant<int>(QVariant(QStringLiteral("42"))), 42);
    EXPECT_EQ(utils::fromVariant<unsigned int>(QVariant(7u)), 7u);
    EXPECT_EQ(utils::fromVariant<double>(QVariant(3)), 3.0);
    EXPECT_EQ(utils::fromVariant<QString>(QVariant(5)), QStringLiteral("5"));
    EXPECT_EQ(utils::fromVariant<QByteArray>(QVariant(QByteArray("ab"))), QByteArray("ab"));
    EXPECT_EQ(utils::fromVariant<QRect>(QVariant(QRect(1, 2, 3, 4))), QRect(1, 2, 3, 4));
    EXPECT_EQ(utils::fromVariant<Shade>(QVariant(7)), Shade::Dark);
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

TEST(QtVariantConversion, InvalidVariantIsValueInitialisedSilently)
{
    MessageLog log;
    EXPECT_EQ(utils::fromVariant<int>(QVariant()), 0);
    EXPECT_EQ(utils::fromVariant<QString>(QVariant()), QString());
    EXPECT_TRUE((utils::fromVariant<std::pair<int, QString>>(QVariant()) == std::pair<int, QString>()));
    EXPECT_TRUE(utils::fromVariant<QList<int>>(QVariant()).isEmpty());
    EXPECT_TRUE(log.lines().isEmpty());
}

// Each row: a variant that does not convert to the type; one info message.
TEST(QtVariantConversion, UnconvertibleValuesGiveDefaultAndOneMessage)
{
    struct Row {
        const char* what;
        std::function<bool()> readsDefault;
        QString message;
    };
    const QVariant text(QStringLiteral("abc"));
    const QVariant list(QVariantList { 1, 2, 3 });
    const std::vector<Row> rows {
        { "text as int", [&] { return utils::fromVariant<int>(text) == 0; }, unconvertible },
        { "text as double", [&] { return utils::fromVariant<double>(text) == 0.0; }, unconvertible },
        { "list as rect", [&] { return utils::fromVariant<QRect>(list) == QRect(); }, unconvertible },
        { "text as enum", [&] { return utils::fromVariant<Shade>(text) == Shade {}; }, unconvertible },
        { "int as list", [&] { return utils::fromVariant<QList<int>>(QVariant(5)).isEmpty(); }, unconvertible },
        { "text as list", [&] { return utils::fromVariant<QList<int>>(text).isEmpty(); }, unconvertible },
        { "text as pair", [&] { return utils::fromVariant<std::pair<int, int>>(text) == std::pair<int, int>(); },
            unconvertible },
        { "list with a bad element",
            [&] {
                return utils::fromVariant<std::vector<int>>(QVariantList { 1, QStringLiteral("x") }).empty();
            },
            unconvertible },
        { "three values as pair",
            [&] { return utils::fromVariant<std::pair<int, QString>>(list) == std::pair<int, QString>(); },
            QStringLiteral("Expected deserialized list with two values for pair!") },
    };
    for (const Row& row : rows) {
        MessageLog log({ QtInfoMsg });
        EXPECT_TRUE(row.readsDefault()) << row.what;
        ASSERT_EQ(log.lines().size(), 1) << row.what;
        EXPECT_TRUE(log.lines().first().startsWith(row.message))
            << row.what << ": " << log.lines().first().toStdString();
    }
}

TEST(QtVariantConversion, ContainersRoundTripAsLists)
{
    const std::vector<int> numbers { 3, 1, 2 };
    const QVariant numbersVariant = utils::toVariant(numbers);
    EXPECT_EQ(numbersVariant.metaType(), QMetaType::fromType<QVariantList>());
    EXPECT_EQ(numbersVariant.toList(), (QVariantList { 3, 1, 2 }));
    EXPECT_EQ(utils::fromVariant<std::vector<int>>(numbersVariant), numbers);
    EXPECT_EQ(utils::fromVariant<QList<int>>(numbersVariant), (QList<int> { 3, 1, 2 }));

    const std::pair<int, QString> pair { 4, QStringLiteral("four") };
    const QVariant pairVariant = utils::toVariant(pair);
    EXPECT_EQ(pairVariant.toList(), (QVariantList { 4, QStringLiteral("four") }));
    EXPECT_TRUE((utils::fromVariant<std::pair<int, QString>>(pairVariant) == pair));

    const std::list<std::pair<int, QString>> pairs { { 1, "a" }, { 2, "b" } };
    EXPECT_EQ((utils::fromVariant<std::list<std::pair<int, QString>>>(utils::toVariant(pairs))), pairs);

    const QStringList names { "x", "y" };
    EXPECT_EQ(utils::fromVariant<QStringList>(utils::toVariant(names)), names);
    EXPECT_EQ(utils::fromVariant<QStringList>(QVariant(names)), names);

    const QHash<QString, int> table { { "a", 1 }, { "b", 2 } };
    EXPECT_EQ((utils::fromVariant<QHash<QString, int>>(utils::toVariant(table))), table);

    EXPECT_EQ(utils::toVariant(Shade::Dark), QVariant(7));
    EXPECT_EQ(utils::toVariant(QVariant(QStringLiteral("same"))), QVariant(QStringLiteral("same")));
}

// (name, id) pair lists as the filter rules store them.
TEST(QtVariantConversion, PairListsKeepEveryGoodPair)
{
    using Pairs = std::vector<std::pair<QString, int>>;
    using Names = std::unordered_multimap<QString, int>;
    const QString malformed = QStringLiteral("Expected deserialized list with two values for pair!");
    struct Row {
        const char* what;
        QVariant stored;
        Pairs pairs;
        QStringList messages;
    };
    const QVariantList good { QVariantList { "MPI_Send", 3 }, QVariantList { "main", 1 } };
    const std::vector<Row> rows {
        { "pairs", good, { { "MPI_Send", 3 }, { "main", 1 } }, {} },
        { "missing value", QVariant(), {}, {} },
        { "empty list", QVariantList(), {}, {} },
        { "three values in one pair", QVariantList { good[0], QVariantList { "x", 1, 2 }, good[1] },
            { { "MPI_Send", 3 }, {}, { "main", 1 } }, { malformed } },
        { "number as pair", QVariantList { 5, good[1] }, { {}, { "main", 1 } }, { malformed } },
        { "number instead of a list", 7, {}, { unconvertible } },
    };
    for (const Row& row : rows) {
        MessageLog log({ QtInfoMsg });
        EXPECT_EQ(utils::fromVariant<Pairs>(row.stored), row.pairs) << row.what;
        const Names names = utils::fromVariant<Names>(row.stored);
        EXPECT_EQ(names, Names(row.pairs.begin(), row.pairs.end())) << row.what;
        ASSERT_EQ(log.lines().size(), 2 * row.messages.size()) << row.what;
        for (qsizetype i = 0; i < row.messages.size(); ++i)
            EXPECT_TRUE(log.lines()[i].startsWith(row.messages[i])) << row.what;
    }
}

TEST(QtVariantConversion, NamesWithSeveralIdsKeepTheirStoredOrder)
{
    const QVariantList stored { QVariantList { "solve", 9 }, QVariantList { "main", 1 }, QVariantList { "solve", 2 },
        QVariantList { "solve", 5 } };
    const auto names = utils::fromVariant<std::unordered_multimap<QString, int>>(stored);
    std::vector<int> solveIds;
    const auto [first, last] = names.equal_range("solve");
    for (auto it = first; it != last; ++it)
        solveIds.push_back(it->second);
    EXPECT_EQ(solveIds, (std::vector<int> { 9, 2, 5 }));
    EXPECT_EQ(names.count("main"), 1u);

    const auto again = utils::fromVariant<std::unordered_multimap<QString, int>>(utils::toVariant(names));
    EXPECT_EQ(again, names);
}

} // namespace
