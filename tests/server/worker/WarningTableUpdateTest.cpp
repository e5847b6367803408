#include "worker/store/WarningTableUpdate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<WarningDetail> details(const WarningEntry& entry)
{
    return { entry.details.begin(), entry.details.end() };
}

TEST(WarningTableUpdateTest, MessagesSharingTheTextBeforeTheColonShareAnEntry)
{
    WarningTable table;
    warnings::addMessage(table, 7, "Unknown key: alpha", 1, 2.0);
    warnings::addMessage(table, 7, "Unknown key: beta", 1, 1.0);
    ASSERT_EQ(table.at(7).size(), 1u);
    const WarningEntry& entry = table.at(7).at("Unknown key");
    EXPECT_EQ(entry.count, 2u);
    EXPECT_EQ(entry.maxDetails, 10u);
    const std::vector<WarningDetail> expected = { { 1.0, "Unknown key: beta" }, { 2.0, "Unknown key: alpha" } };
    EXPECT_EQ(details(entry), expected);
}

TEST(WarningTableUpdateTest, KeepsTheTenEarliestOccurrencesAndCountsAll)
{
    WarningTable table;
    for (int time = 12; time >= 1; --time)
        warnings::addMessage(table, 3, "Late: " + std::to_string(time), 1, time);
    const WarningEntry& entry = table.at(3).at("Late");
    EXPECT_EQ(entry.count, 12u);
    ASSERT_EQ(entry.details.size(), 10u);
    EXPECT_EQ(entry.details.begin()->timestamp, 1.0);
    EXPECT_EQ(entry.details.rbegin()->timestamp, 10.0);
}

TEST(WarningTableUpdateTest, NothingForACountOfZero)
{
    WarningTable table;
    warnings::addMessage(table, 4, "Ignored: x", 0, 1.0);
    EXPECT_TRUE(table.empty());
    EXPECT_FALSE(warnings::add(
        table, 4, "Ignored", [] { return std::string("x"); }, 0, 1.0));
    EXPECT_TRUE(table.empty());
}

TEST(WarningTableUpdateTest, MessagesWithoutColonOrTextShareTheEmptyTitle)
{
    WarningTable table;
    warnings::addMessage(table, 5, "", 1, 0.0);
    warnings::addMessage(table, 5, "no colon here", 3, -1.0);
    const WarningEntry& entry = table.at(5).at("");
    EXPECT_EQ(entry.count, 4u);
    const std::vector<WarningDetail> expected = { { -1.0, "no colon here" } };
    EXPECT_EQ(details(entry), expected);
}

TEST(WarningTableUpdateTest, TheHundredAndFirstTitleIsDropped)
{
    WarningTable table;
    for (int i = 0; i < 101; ++i)
        warnings::addMessage(table, 9, "Title " + std::to_string(i) + ": text", 1, i);
    EXPECT_EQ(table.at(9).size(), 100u);
    EXPECT_FALSE(table.at(9).contains("Title 100"));
    warnings::addMessage(table, 9, "Title 0: again", 1, 200.0);
    EXPECT_EQ(table.at(9).at("Title 0").count, 2u);

    int calls = 0;
    EXPECT_FALSE(warnings::add(
        table, 9, "Title 101", [&] { return ++calls, std::string("d"); }, 1, 1.0));
    EXPECT_EQ(calls, 0);
}

TEST(WarningTableUpdateTest, AddBuildsTheOccurrenceFromTitleAndDetailOnce)
{
    WarningTable table;
    int calls = 0;
    EXPECT_TRUE(warnings::add(
        table, 10, "Range", [&] { return ++calls, std::string("value 3"); }, 2, 5.0));
    EXPECT_EQ(calls, 1);
    const WarningEntry& entry = table.at(10).at("Range");
    EXPECT_EQ(entry.count, 2u);
    const std::vector<WarningDetail> expected = { { 5.0, "Range: value 3" } };
    EXPECT_EQ(details(entry), expected);

    EXPECT_TRUE(warnings::add(
        table, 10, "", [] { return std::string(); }, 1, 1.0));
    EXPECT_TRUE(table.at(10).at("").details.empty());

    EXPECT_THROW(warnings::add(table, 10, "Range", {}, 1, 1.0), std::invalid_argument);
}

} // namespace
