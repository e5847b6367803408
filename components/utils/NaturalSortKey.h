#pragma once

#include <QString>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Natural order of texts: runs of digits compare by their numeric value and
// before other runs, everything else by its bytes ('file2' < 'file10').
class NaturalSortKey {
public:
    NaturalSortKey(const QString& text, int position);

    int position() const { return m_position; }

    // Case-sensitive and byte-based; the position takes no part.
    friend bool operator<(const NaturalSortKey& a, const NaturalSortKey& b);

private:
    struct Run {
        // Offsets, not pointers, so that copies and moves stay valid.
        std::size_t begin = 0;
        std::size_t length = 0;
        double value = 0;
        bool number = false;
    };

    std::string_view runText(const Run& run) const { return std::string_view(m_text).substr(run.begin, run.length); }

    std::string m_text; // UTF-8
    int m_position = 0;
    std::vector<Run> m_runs;
};

void appendNaturalSortKey(std::vector<NaturalSortKey>& keys, int position, const QString& text);

// Stable natural sort of [first, last) by keyOf(element); each key is built
// once. An empty keyOf throws std::bad_function_call for a non-empty range.
template <std::random_access_iterator Iterator>
void sortStringsNaturally(Iterator first, Iterator last, const std::function<QString(const QString&)>& keyOf)
{
    if (first == last)
        return;
    std::vector<NaturalSortKey> keys;
    keys.reserve(static_cast<std::size_t>(last - first));
    int position = 0;
    for (Iterator it = first; it != last; ++it)
        appendNaturalSortKey(keys, position++, keyOf(*it));
    std::stable_sort(keys.begin(), keys.end());

    std::vector<QString> sorted;
    sorted.reserve(keys.size());
    for (const NaturalSortKey& key : keys)
        sorted.push_back(std::move(first[key.position()]));
    std::move(sorted.begin(), sorted.end(), first);
}
