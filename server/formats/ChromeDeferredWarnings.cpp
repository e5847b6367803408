#include "formats/ChromeDeferredWarnings.h"

#include "worker/store/WarningTableUpdate.h"

#include <iterator>

namespace {

constexpr double noTime = -1.0;

} // namespace

void ChromeDeferredWarnings::add(
    std::int32_t type, const std::string& title, const std::function<std::string()>& detail)
{
    auto found = m_index.find({ type, title });
    if (found == m_index.end()) {
        std::size_t& titles = m_titlesPerType[type];
        if (titles >= maxTitlesPerType)
            return;
        ++titles;
        found = m_index.emplace(std::pair { type, title }, m_titles.size()).first;
        m_titles.push_back({ type, title, 0, {} });
    }
    Title& entry = m_titles[found->second];
    ++entry.count;
    // Details share their title, so their order is that of the table's
    // occurrence texts.
    std::string text = detail();
    if (title.empty() && text.empty())
        return;
    entry.details.insert(std::move(text));
    if (entry.details.size() > warnings::keptOccurrences)
        entry.details.erase(std::prev(entry.details.end()));
}

void ChromeDeferredWarnings::replayInto(WarningTable& table)
{
    for (const Title& entry : m_titles) {
        if (entry.details.empty()) {
            warnings::add(
                table, entry.type, entry.title, [] { return std::string(); }, entry.count, noTime);
            continue;
        }
        // The first detail carries the occurrences whose texts were not kept.
        std::uint64_t count = entry.count - (entry.details.size() - 1);
        for (const std::string& text : entry.details) {
            warnings::add(
                table, entry.type, entry.title, [&text] { return text; }, count, noTime);
            count = 1;
        }
    }
    m_titles.clear();
    m_index.clear();
    m_titlesPerType.clear();
}
