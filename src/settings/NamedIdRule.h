#pragma once

#include "query/context/ContextData.h"
#include "settings/FilterSettings.h"
#include "settings/NameIdList.h"

#include "utils/CompressedSet.h"

#include <QHash>
#include <QVariant>

#include <optional>
#include <vector>

// Rules of the message and collective filters that name definitions
// (communicators, paradigms, message and operation types), by a text test
// (2 to 7) or a name/id list (8, 9), and leave ids out. A positive test
// (2, 4, 6, 7, 8) leaves out every id that it does not match, a negated one
// (3, 5, 9) the ids it matches; the text tests compare names ignoring case.
namespace namedidrule {

// Whether the test leaves out the ids it does not match; none for a test
// of neither group.
std::optional<bool> leavesOutUnmatched(int test);

bool isListTest(int test);
// A text test's data: a value that reads as text, and no list.
bool isText(const QVariant& data);

// The ids of the table that the rule names: the entries of a list matched
// by name, or the definitions whose names pass a text test. None when a text
// test has no text to compare with.
template <typename T>
std::optional<CompressedSet<int>> namedIds(const QHash<int, T>& table, int test, const QVariant& data)
{
    if (isListTest(test))
        return nameIdListToFilter(data.toHash(), table, NameIdMatching::NameFirst, false);
    if (!isText(data))
        return std::nullopt;
    const QString pattern = data.toString();
    std::vector<int> ids;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        if (FilterSettings::stringRuleTestMatches(
                nameidlist::nameOf(it.value()), pattern, static_cast<FilterSettings::RuleTest>(test)))
            ids.push_back(it.key());
    }
    return CompressedSet<int>::fromValues(std::move(ids));
}

// What a rule leaves out of the ids it names. Without named ids a positive
// test leaves out every id and a negated one none.
CompressedSet<int> leftOut(std::optional<CompressedSet<int>> named, bool unmatched);

// The ids of the table that a rule with a valid test leaves out.
template <typename T> CompressedSet<int> leftOutIds(const QHash<int, T>& table, int test, const QVariant& data)
{
    return leftOut(namedIds(table, test, data), leavesOutUnmatched(test).value_or(false));
}

// The type of a stored rule that the list cleaning of the message and
// collective kinds takes up: a hash with an int type and test, list data
// and a list test. None for any other rule, which stays as it is.
std::optional<int> cleanableListRuleType(const QVariant& rule);

// The trace's communicators: the groups that its communicator set names.
QHash<int, ContextData::LocationGroup> communicatorTable(const ContextData& context);

// The communicators that a Communicator rule, or with byParadigm a Paradigm
// rule, leaves out; the test must be valid. A paradigm stands for all of its
// communicators.
CompressedSet<int> leftOutCommunicators(const ContextData& context,
    const QHash<int, ContextData::ParallelParadigm>& paradigms, bool byParadigm, int test, const QVariant& data);

} // namespace namedidrule
