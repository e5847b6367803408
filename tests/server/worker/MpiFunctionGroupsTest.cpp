#include "worker/names/MpiFunctionGroups.h"
#include "worker/store/IdDefaults.h"

#include "utils/CompressedSet.h"

#include <gtest/gtest.h>

#include <cctype>
#include <limits>
#include <set>
#include <string>

namespace {

TEST(MpiFunctionGroupsTest, HoldsSevenGroupsOfUpperCaseNames)
{
    const MpiFunctionGroups& groups = mpiFunctionGroups();
    ASSERT_EQ(groups.size(), 7u);
    const std::pair<const char*, std::size_t> sizes[] = { { "MPI Management", 145 }, { "MPI Synchronization", 17 },
        { "MPI Point-to-point Communication", 24 }, { "MPI Collective Communication", 45 },
        { "MPI One-sided Communication", 28 }, { "MPI-I/O", 55 }, { "MPI Request Handling", 17 } };
    std::set<std::string> all;
    for (const auto& [name, size] : sizes) {
        ASSERT_EQ(groups.count(name), 1u) << name;
        EXPECT_EQ(groups.at(name).size(), size) << name;
        for (const std::string& member : groups.at(name)) {
            EXPECT_TRUE(all.insert(member).second) << member << " is in two groups";
            for (const char c : member)
                EXPECT_FALSE(std::islower(static_cast<unsigned char>(c))) << member;
        }
    }
    EXPECT_EQ(all.size(), 331u);
}

TEST(MpiFunctionGroupsTest, LooksNamesUpInUpperCase)
{
    EXPECT_EQ(mpiFunctionGroups().at("MPI Point-to-point Communication").count("MPI_Send"), 0u);
    EXPECT_EQ(mpiGroupOf("MPI_SEND"), "MPI Point-to-point Communication");
    EXPECT_EQ(mpiGroupOf("MPI_Send"), "MPI Point-to-point Communication");
    EXPECT_EQ(mpiGroupOf("mpi_win_fence"), "MPI Synchronization");
    EXPECT_EQ(mpiGroupOf("MPI_Win_lock"), "MPI Synchronization");
    EXPECT_EQ(mpiGroupOf("MPI_Win_create"), "MPI One-sided Communication");
    EXPECT_EQ(mpiGroupOf("MPI_Put"), "MPI One-sided Communication");
    EXPECT_EQ(mpiGroupOf("MPI_Barrier"), "MPI Synchronization");
    EXPECT_EQ(mpiGroupOf("MPI_Ibarrier"), "MPI Synchronization");
    EXPECT_EQ(mpiGroupOf("MPI_Op_create"), "MPI Collective Communication");
    EXPECT_EQ(mpiGroupOf("MPI_Op_free"), "MPI Collective Communication");
    EXPECT_EQ(mpiGroupOf("MPI_Wtime"), "MPI Management");
    EXPECT_EQ(mpiGroupOf("MPI_Init"), "MPI Management");
    EXPECT_EQ(mpiGroupOf("MPI_Comm_split"), "MPI Management");
    EXPECT_EQ(mpiGroupOf("MPI_Wait"), "MPI Request Handling");
    EXPECT_EQ(mpiGroupOf("MPI_Test"), "MPI Request Handling");
    EXPECT_EQ(mpiGroupOf("MPI_Cancel"), "MPI Request Handling");
    EXPECT_EQ(mpiGroupOf("MPI_File_write_all"), "MPI-I/O");
    EXPECT_EQ(mpiGroupOf("MPI_Pcontrol"), "MPI");
    EXPECT_EQ(mpiGroupOf("main"), "MPI");
    EXPECT_EQ(mpiGroupOf(std::string("MPI_\xE9SEND")), "MPI");
}

TEST(IdDefaultsTest, GiveIndependentCopiesOfNoIdAndEveryId)
{
    const CompressedSet<int> none = CompressedSet<int>::fromTupleList(emptyIdList());
    const CompressedSet<int> every = CompressedSet<int>::fromTupleList(allIdList());
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(every.contains(std::numeric_limits<int>::min()));
    EXPECT_TRUE(every.contains(0));
    EXPECT_TRUE(every.contains(std::numeric_limits<int>::max()));

    std::vector<int> copy = allIdList();
    copy[0] = 5;
    std::vector<int> empty = emptyIdList();
    empty.push_back(1);
    EXPECT_EQ(allIdList(), (std::vector<int> { std::numeric_limits<int>::min(), std::numeric_limits<int>::max() }));
    EXPECT_TRUE(emptyIdList().empty());
}

} // namespace
