// Function regrouping by colour schema: a table of schemas against the
// group table they leave, every display told with change code 16, and the
// current schema of the trace's settings applied.

#include "TraceTestSupport.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace tracetest;
using Mapping = QHash<QString, QHash<QString, QString>>;

// Groups MPI (1), User (2) and an empty IO (5); the largest id is 5.
ContextData groupedContext()
{
    ContextData context = cannedContext(1e-9, 0, 100);
    const auto group = [&](std::int32_t id, const char* name) {
        context.stateGroups.insert(id, { QString::fromLatin1(name), {} });
    };
    group(1, "MPI");
    group(2, "User");
    group(5, "IO");
    const auto state = [&](std::int32_t id, const char* name, std::int32_t groupId) {
        ContextData::State s;
        s.name = QString::fromLatin1(name);
        s.nameBytes = name;
        s.group = groupId;
        context.states.insert(id, s);
        context.stateGroups[groupId].states.insert(id);
    };
    state(10, "MPI_Send", 1);
    state(11, "MPI_Recv", 1);
    state(20, "main", 2);
    state(21, "solve", 2);
    return context;
}

// The group table as text, one group a line in id order: "id name: the
// member names"; a function whose group does not list it shows up too.
std::string groupTable(const ContextData& c)
{
    QList<std::int32_t> ids = c.stateGroups.keys();
    std::sort(ids.begin(), ids.end());
    std::string text;
    for (const std::int32_t id : ids) {
        QList<std::int32_t> members = c.stateGroups.value(id).states.values();
        std::sort(members.begin(), members.end());
        text += std::to_string(id) + " " + c.stateGroups.value(id).name.toStdString() + ":";
        for (const std::int32_t member : members)
            text += " " + c.states.value(member).name.toStdString();
        text += "\n";
    }
    for (auto it = c.states.cbegin(); it != c.states.cend(); ++it) {
        if (!c.stateGroups.value(it->group).states.contains(it.key()))
            text += it->name.toStdString() + " outside its group " + std::to_string(it->group) + "\n";
    }
    return text;
}

struct RegroupCase {
    const char* what;
    QStringList groupNames;
    Mapping mapping;
    std::string table;
};

std::ostream& operator<<(std::ostream& out, const RegroupCase& c)
{
    return out << c.what;
}

const std::string untouched = "1 MPI: MPI_Send MPI_Recv\n2 User: main solve\n5 IO:\n";

class TraceRegroupingTest : public ::testing::TestWithParam<RegroupCase> { };

TEST_P(TraceRegroupingTest, TheSchemaGivesTheGroupTableAndEveryDisplayHearsIt)
{
    TraceWorld world;
    auto trace = world.open(groupedContext());
    TestView view({ trace });
    TestDisplay* first = view.addDisplay();
    TestDisplay* second = view.addDisplay();
    trace->impl()->regroupStates(GetParam().groupNames, GetParam().mapping);
    EXPECT_EQ(groupTable(trace->context()), GetParam().table);
    for (const TestDisplay* display : { first, second }) {
        ASSERT_EQ(display->heard.size(), 1u);
        EXPECT_EQ(display->heard[0].first, TraceDbImpl::FunctionGroupsChanged);
        EXPECT_FALSE(display->heard[0].second.isValid());
    }
    EXPECT_EQ(view.offered, (std::vector<int> { TraceDbImpl::FunctionGroupsChanged }));
}

INSTANTIATE_TEST_SUITE_P(Schemas, TraceRegroupingTest,
    ::testing::Values(RegroupCase { "Empty", {}, {}, untouched },
        RegroupCase { "Move", {}, { { "User", { { "main", "User" }, { "solve", "MPI" } } } },
            "1 MPI: MPI_Send MPI_Recv solve\n2 User: main\n5 IO:\n" },
        RegroupCase { "IntoAnEmptyGroup", {}, { { "MPI", { { "MPI_Send", "IO" }, { "MPI_Recv", "IO" } } } },
            "1 MPI:\n2 User: main solve\n5 IO: MPI_Send MPI_Recv\n" },
        RegroupCase { "NewGroup", { "Hot" }, { { "User", { { "main", "User" }, { "solve", "Hot" } } } },
            "1 MPI: MPI_Send MPI_Recv\n2 User: main\n5 IO:\n6 Hot: solve\n" },
        // Ids follow the position in the list, known names included.
        RegroupCase { "NewGroupAfterAKnownOne", { "MPI", "Hot" },
            { { "User", { { "main", "User" }, { "solve", "Hot" } } } },
            "1 MPI: MPI_Send MPI_Recv\n2 User: main\n5 IO:\n7 Hot: solve\n" },
        RegroupCase { "UnusedNewGroupStays", { "Spare" }, {}, untouched + "6 Spare:\n" },
        // A function the schema does not list for its group goes to the
        // unnamed group, which is new: never id 0, never another group.
        RegroupCase { "UnknownFunction", {}, { { "User", { { "main", "User" } } } },
            "1 MPI: MPI_Send MPI_Recv\n2 User: main\n5 IO:\n6 : solve\n" },
        RegroupCase { "UnknownTargets", { "Hot" },
            { { "User", { { "main", "Elsewhere" }, { "solve", "Elsewhere" } } }, { "MPI", { { "MPI_Send", "Far" } } } },
            "1 MPI:\n2 User:\n5 IO:\n6 Hot:\n7 Far: MPI_Send\n8 : MPI_Recv\n9 Elsewhere: main solve\n" },
        RegroupCase { "SchemaOfAnotherTrace", {}, { { "Kernels", { { "main", "MPI" } } } }, untouched }),
    [](const ::testing::TestParamInfo<RegroupCase>& info) { return info.param.what; });

TEST(TraceRegroupingSettingsTest, TheCurrentSchemaOfTheSettingsIsApplied)
{
    TraceWorld world;
    auto trace = world.open(groupedContext());
    StateAppearanceSettings& appearance = trace->impl()->effectiveSettings().stateAppearance();
    StateSchema& schema = appearance.schema(appearance.currentSchema);
    StateGroup user;
    user.isUserGroup = true;
    schema.stateGroups.insert(QStringLiteral("Hot"), user);
    schema.stateGroups.insert(QStringLiteral("Cold"), StateGroup {});
    schema.stateMapping = { { "User", { { "main", "User" }, { "solve", "Hot" } } } };
    trace->impl()->regroupStates();
    EXPECT_EQ(groupTable(trace->context()), "1 MPI: MPI_Send MPI_Recv\n2 User: main\n5 IO:\n6 Hot: solve\n");
}

} // namespace
