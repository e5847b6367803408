#include "worker/store/WarningTableUpdate.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace warnings {

namespace {

// The title's entry, created when the type has room for it; null when the
// warning is to be dropped.
WarningEntry* entryFor(WarningTable& table, std::int32_t type, const std::string& title, bool& created)
{
    WarningTable::Texts& titles = table[type];
    const auto found = titles.find(title);
    created = false;
    if (found != titles.end())
        return &found->second;
    if (titles.size() >= maxTitlesPerType)
        return nullptr;
    created = true;
    return &titles[title];
}

void count(
    WarningEntry& entry, bool created, std::uint64_t occurrences, std::string message, double time, bool hasOccurrence)
{
    if (created) {
        entry.count = occurrences;
        entry.maxDetails = keptOccurrences;
    } else {
        entry.count += occurrences;
        entry.maxDetails = std::max(entry.maxDetails, keptOccurrences);
    }
    if (!hasOccurrence)
        return;
    entry.details.insert(WarningDetail { time, std::move(message) });
    while (entry.details.size() > entry.maxDetails)
        entry.details.erase(std::prev(entry.details.end()));
}

} // namespace

void addMessage(WarningTable& table, std::int32_t type, std::string message, std::uint64_t occurrences, double time)
{
    if (occurrences == 0)
        return;
    const auto colon = message.find(':');
    std::string title = colon == std::string::npos ? std::string() : message.substr(0, colon);
    bool created = false;
    WarningEntry* entry = entryFor(table, type, title, created);
    if (!entry)
        return;
    const bool hasOccurrence = !message.empty();
    count(*entry, created, occurrences, std::move(message), time, hasOccurrence);
}

bool add(WarningTable& table, std::int32_t type, const std::string& title, const std::function<std::string()>& detail,
    std::uint64_t occurrences, double time)
{
    if (!detail)
        throw std::invalid_argument("A warning needs a detail function.");
    if (occurrences == 0)
        return false;
    bool created = false;
    WarningEntry* entry = entryFor(table, type, title, created);
    if (!entry)
        return false;
    std::string text = detail();
    const bool hasOccurrence = !title.empty() || !text.empty();
    std::string message = hasOccurrence ? title + ": " + text : std::string();
    count(*entry, created, occurrences, std::move(message), time, hasOccurrence);
    return true;
}

} // namespace warnings
