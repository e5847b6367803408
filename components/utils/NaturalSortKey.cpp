#include "utils/NaturalSortKey.h"

#include <charconv>
#include <compare>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

NaturalSortKey::NaturalSortKey(const QString& text, int position)
    : m_text(text.toStdString())
    , m_position(position)
{
    std::size_t offset = 0;
    while (offset < m_text.size()) {
        const bool number = isDigit(m_text[offset]);
        std::size_t end = offset;
        while (end < m_text.size() && isDigit(m_text[end]) == number)
            ++end;
        Run run { offset, end - offset, 0.0, number };
        if (number) {
            // A run beyond the range of double counts as 0.
            double value = 0;
            const auto [ptr, error]
                = std::from_chars(m_text.data() + offset, m_text.data() + end, value, std::chars_format::general);
            run.value = (error == std::errc() && ptr == m_text.data() + end) ? value : 0.0;
        }
        m_runs.push_back(run);
        offset = end;
    }
}

bool operator<(const NaturalSortKey& a, const NaturalSortKey& b)
{
    const std::size_t common = std::min(a.m_runs.size(), b.m_runs.size());
    for (std::size_t i = 0; i < common; ++i) {
        const NaturalSortKey::Run& x = a.m_runs[i];
        const NaturalSortKey::Run& y = b.m_runs[i];
        if (x.number != y.number)
            return x.number;
        if (x.number) {
            if (x.value != y.value)
                return x.value < y.value;
            continue;
        }
        // Bytes as unsigned values; a prefix comes first.
        const std::string_view tx = a.runText(x);
        const std::string_view ty = b.runText(y);
        const auto order = std::lexicographical_compare_three_way(tx.begin(), tx.end(), ty.begin(), ty.end(),
            [](char p, char q) { return static_cast<unsigned char>(p) <=> static_cast<unsigned char>(q); });
        if (order != 0)
            return order < 0;
    }
    return a.m_runs.size() < b.m_runs.size();
}

void appendNaturalSortKey(std::vector<NaturalSortKey>& keys, int position, const QString& text)
{
    keys.emplace_back(text, position);
}
