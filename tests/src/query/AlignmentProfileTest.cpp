// Matching an invocation profile of one trace onto the functions of another,
// and the profile of a reply: the nearest-name rule against a literal
// reading of it, ties, exhausted candidates and count conversion.

#include "query/AlignmentProfile.h"

#include "utils/TextUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using alignment::Invocations;
using alignment::Profile;
using alignment::States;

States statesNamed(const std::vector<std::pair<std::int32_t, QByteArray>>& names)
{
    States states;
    for (const auto& [id, name] : names) {
        ContextData::State state;
        state.nameBytes = name;
        state.name = QString::fromUtf8(name) + QStringLiteral(" shown");
        states.insert(id, state);
    }
    return states;
}

// The rule read literally: every key against every candidate left, in the
// order of the states, the first smallest distance winning.
Invocations literalMatch(const Profile& profile, const States& states)
{
    std::vector<std::pair<QByteArray, std::int32_t>> candidates;
    for (auto it = states.cbegin(); it != states.cend(); ++it)
        candidates.emplace_back(it->nameBytes, it.key());
    Invocations invocations;
    for (auto it = profile.cbegin(); it != profile.cend() && !candidates.empty(); ++it) {
        const std::string key = it.key().toStdString();
        std::size_t best = 0;
        std::uint64_t bestDistance = std::numeric_limits<std::uint64_t>::max();
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const std::uint64_t distance = utils::editDistance(key, candidates[i].first.toStdString());
            if (distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
            if (distance == 0)
                break;
        }
        invocations[candidates[best].second] = static_cast<std::uint64_t>(std::max(0.0, it.value()));
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(best));
    }
    return invocations;
}

// The id of the first state, in the hash's order, among ids.
std::int32_t firstInStateOrder(const States& states, const std::vector<std::int32_t>& ids)
{
    for (auto it = states.cbegin(); it != states.cend(); ++it) {
        if (std::find(ids.begin(), ids.end(), it.key()) != ids.end())
            return it.key();
    }
    return -1;
}

TEST(AlignmentProfileMatch, EqualNamesWhateverTheOrder)
{
    const States states = statesNamed({ { 1, "b" }, { 2, "a" }, { 3, "main" } });
    EXPECT_EQ(alignment::invocationsOfProfile({ { "a", 4 }, { "b", 5 }, { "main", 1 } }, states),
        (Invocations { { 2, 4 }, { 1, 5 }, { 3, 1 } }));
}

TEST(AlignmentProfileMatch, NearestNamesTiesAndLeftovers)
{
    // "xx" is one edit from both "ax" and "xb": the first of them in the
    // states' order wins, the other goes to the next key.
    const States tie = statesNamed({ { 10, "ax" }, { 11, "xb" } });
    const std::int32_t first = firstInStateOrder(tie, { 10, 11 });
    const std::int32_t second = first == 10 ? 11 : 10;
    EXPECT_EQ(alignment::invocationsOfProfile({ { "xx", 1 }, { "zz", 2 } }, tie),
        (Invocations { { first, 1 }, { second, 2 } }));

    // A suffixed display name is nearest to its unsuffixed namesakes.
    const States namesakes = statesNamed({ { 1, "solve" }, { 2, "solve" }, { 3, "init" } });
    const Invocations suffixed = alignment::invocationsOfProfile({ { "solve (2)", 7 } }, namesakes);
    EXPECT_EQ(suffixed, (Invocations { { firstInStateOrder(namesakes, { 1, 2 }), 7 } }));

    // An earlier key takes the nearest function even when a later key names
    // it exactly; each function is used once.
    const States two = statesNamed({ { 1, "fa" }, { 2, "zzz" } });
    EXPECT_EQ(alignment::invocationsOfProfile({ { "f", 1 }, { "fa", 2 } }, two), (Invocations { { 1, 1 }, { 2, 2 } }));

    // More keys than functions: the largest keys are dropped.
    const States one = statesNamed({ { 5, "z" } });
    EXPECT_EQ(alignment::invocationsOfProfile({ { "a", 1 }, { "b", 2 }, { "z", 3 } }, one), (Invocations { { 5, 1 } }));
    EXPECT_TRUE(alignment::invocationsOfProfile({ { "a", 1 } }, {}).empty());
}

TEST(AlignmentProfileMatch, CountsAreTruncatedWithinRange)
{
    const States states = statesNamed({ { 1, "a" }, { 2, "b" }, { 3, "c" }, { 4, "d" }, { 5, "e" } });
    const Profile profile { { "a", 2.9 }, { "b", -3.0 }, { "c", std::nan("") }, { "d", 1e30 },
        { "e", 18446744073709549568.0 } };
    EXPECT_EQ(alignment::invocationsOfProfile(profile, states),
        (Invocations { { 1, 2 }, { 2, 0 }, { 3, 0 }, { 4, std::numeric_limits<std::uint64_t>::max() },
            { 5, 18446744073709549568u } }));
}

TEST(AlignmentProfileMatch, AgreesWithTheLiteralRuleOnRandomNames)
{
    // Short names over three letters, the empty one included: many ties,
    // many equal names, many keys without an equal name, and long common
    // prefixes and suffixes.
    std::mt19937 random(7);
    const auto name = [&random] {
        std::string text(random() % 9, 'a');
        for (char& c : text)
            c = static_cast<char>('a' + random() % 3);
        return text;
    };
    for (int round = 0; round < 500; ++round) {
        States states;
        const int functions = static_cast<int>(random() % 12);
        for (int id = 0; id < functions; ++id) {
            ContextData::State state;
            state.nameBytes = QByteArray::fromStdString(name());
            states.insert(static_cast<std::int32_t>(random() % 40) - 5, state);
        }
        Profile profile;
        const int keys = static_cast<int>(random() % 12);
        for (int i = 0; i < keys; ++i)
            profile.insert(QString::fromStdString(name()), static_cast<double>(random() % 100));
        SCOPED_TRACE(round);
        EXPECT_EQ(alignment::invocationsOfProfile(profile, states), literalMatch(profile, states));
    }
}

TEST(AlignmentProfileReply, CountsUnderDisplayNames)
{
    const States states = statesNamed({ { 1, "a" }, { 2, "b" } });
    EXPECT_EQ(alignment::profileOfInvocations({ { 1, 3 }, { 2, 0 }, { 9, 4 } }, states),
        (Profile { { "a shown", 3.0 }, { "b shown", 0.0 }, { QString(), 4.0 } }));
    EXPECT_TRUE(alignment::profileOfInvocations({}, states).isEmpty());
}

TEST(AlignmentProfileReply, LocationByExactName)
{
    alignment::Processes processes;
    processes[3].name = QStringLiteral("Rank 0");
    processes[8].name = QStringLiteral("Rank 1");
    EXPECT_EQ(alignment::locationNamed(processes, QStringLiteral("Rank 1")), 8);
    EXPECT_EQ(alignment::locationNamed(processes, QStringLiteral("rank 1")), -1);
    EXPECT_EQ(alignment::locationNamed({}, QStringLiteral("Rank 0")), -1);
}

} // namespace
