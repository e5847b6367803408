// The I/O look-ups of the context: paradigm ids by name and the file name
// of a handle, over hand-made tables with the edge cases the displays meet.

#include "query/context/ContextData.h"

#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

ContextData ioTables()
{
    ContextData c;
    c.ioParadigms.insert(0, { QStringLiteral("POSIX I/O"), {} });
    c.ioParadigms.insert(4, { QStringLiteral("ISO C I/O"), {} });
    c.ioParadigms.insert(9, { QStringLiteral("MPI-IO"), {} });
    c.ioParadigms.insert(-3, { QStringLiteral("MPI-IO"), {} });
    c.ioParadigms.insert(2, { QStringLiteral("MPI-IO"), {} });
    c.ioFiles.insert(0, { QStringLiteral("/data/a.txt"), ContextData::IOFile::RegularFile, -1, {} });
    c.ioFiles.insert(1, { QString(), ContextData::IOFile::RegularFile, -1, {} });
    c.ioHandles.insert(0, { 0, 0, QStringLiteral("fd"), -1, -1, {} });
    c.ioHandles.insert(1, { 0, -1, QStringLiteral("all POSIX"), -1, -1, {} });
    c.ioHandles.insert(2, { 0, 7, QStringLiteral("lost file"), -1, -1, {} });
    c.ioHandles.insert(3, { 0, 1, QStringLiteral("nameless file"), -1, -1, {} });
    c.ioHandles.insert(4, { 0, -1, QString(), -1, -1, {} });
    return c;
}

struct IdByNameRow {
    const char* name;
    std::int32_t id;
};

class IoParadigmByName : public testing::TestWithParam<IdByNameRow> { };

TEST_P(IoParadigmByName, FindsTheExactName)
{
    EXPECT_EQ(ioTables().idByName(QString::fromUtf8(GetParam().name)), GetParam().id);
}

INSTANTIATE_TEST_SUITE_P(Rows, IoParadigmByName,
    testing::Values(IdByNameRow { "POSIX I/O", 0 }, IdByNameRow { "ISO C I/O", 4 },
        // Shared by three paradigms: the smallest id, whatever the hash order.
        IdByNameRow { "MPI-IO", -3 }, IdByNameRow { "posix i/o", -1 }, IdByNameRow { "POSIX", -1 },
        IdByNameRow { "", -1 }));

TEST(IoParadigmTable, EmptyTableHasNoId)
{
    EXPECT_EQ(ContextData().idByName(QStringLiteral("POSIX I/O")), -1);
}

struct GroupNameRow {
    std::int32_t handle;
    const char* name;
};

class IoHandleGroupName : public testing::TestWithParam<GroupNameRow> { };

TEST_P(IoHandleGroupName, NamesTheFileOfTheHandle)
{
    EXPECT_EQ(ioTables().groupNameOf(GetParam().handle).toStdString(), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Rows, IoHandleGroupName,
    testing::Values(GroupNameRow { 0, "/data/a.txt" }, GroupNameRow { 1, "all POSIX" }, GroupNameRow { 2, "Unknown" },
        GroupNameRow { 3, "Unknown" }, GroupNameRow { 4, "Unknown" }, GroupNameRow { 99, "Unknown" },
        GroupNameRow { -1, "Unknown" }));

} // namespace
