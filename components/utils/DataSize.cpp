#include "utils/DataSize.h"

#include "utils/CompressedSet.h"

#include <QStringList>

#include <array>
#include <charconv>
#include <limits>

namespace utils {

namespace {

constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

struct Prefix {
    char letter;
    int exponent;
};

constexpr std::array<Prefix, 6> kPrefixes
    = { { { 'k', 1 }, { 'K', 1 }, { 'M', 2 }, { 'G', 3 }, { 'T', 4 }, { 'P', 5 } } };

std::optional<int> exponentOf(char letter)
{
    for (const Prefix& prefix : kPrefixes) {
        if (prefix.letter == letter)
            return prefix.exponent;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::uint64_t> parseDataSize(std::string_view text)
{
    // The grammar is \s*([0-9]+)\s*([kKMGTP]?i?B?)\s*, read by a plain scan:
    // a backtracking matcher recurses per character and a long run of digits
    // would exhaust the stack.
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    const std::size_t digitsStart = i;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    const std::string_view digits = text.substr(digitsStart, i - digitsStart);
    if (digits.empty())
        return std::nullopt;
    while (i < text.size() && isBlank(text[i]))
        ++i;

    std::optional<int> exponent;
    if (i < text.size() && (exponent = exponentOf(text[i])))
        ++i;
    const char prefix = exponent ? text[i - 1] : '\0';
    const bool binary = i < text.size() && text[i] == 'i';
    if (binary)
        ++i;
    if (i < text.size() && text[i] == 'B')
        ++i;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    if (i != text.size())
        return std::nullopt;

    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    if (!exponent)
        return number;

    // Base 1000 is written with "k", base 1024 with "K".
    if (binary ? prefix == 'k' : prefix == 'K')
        return std::nullopt;
    const std::uint64_t base = binary ? 1024 : 1000;
    std::uint64_t value = number;
    for (int e = 0; e < *exponent; ++e) {
        if (value > kLargest / base)
            return std::nullopt;
        value *= base;
    }
    return value;
}

std::vector<location_t> parseDataSizeList(const QString& text)
{
    static const QString kept = QStringLiteral("!0123456789-,;kKMGTPEiB");
    QString filtered;
    filtered.reserve(text.size());
    for (const QChar c : text) {
        if (kept.contains(c))
            filtered += c;
    }
    filtered.replace(QLatin1Char(','), QLatin1Char(';'));
    const QStringList items = filtered.split(QLatin1Char(';'));

    auto sizeOf = [](const QString& piece) { return parseDataSize(piece.toStdString()); };

    CompressedSet<location_t> selected;
    if (!items.isEmpty() && items.front().startsWith(QLatin1Char('!')))
        selected = CompressedSet<location_t>::full();

    for (QString item : items) {
        const bool exclusion = item.startsWith(QLatin1Char('!'));
        item.remove(QLatin1Char('!'));
        if (item.isEmpty())
            continue;
        std::uint64_t lower = 0;
        std::uint64_t upper = 0;
        if (item.contains(QLatin1Char('-'))) {
            const QStringList pieces = item.split(QLatin1Char('-'));
            lower = 0;
            upper = kLargest;
            if (!pieces[0].isEmpty()) {
                const auto value = sizeOf(pieces[0]);
                if (!value)
                    continue;
                lower = *value;
            }
            if (!pieces[1].isEmpty()) {
                const auto value = sizeOf(pieces[1]);
                if (!value)
                    continue;
                upper = *value;
            }
            if (lower > upper)
                continue;
        } else {
            const auto value = sizeOf(item);
            if (!value)
                continue;
            lower = upper = *value;
        }
        const auto range = CompressedSet<location_t>::fromTupleList({ lower, upper });
        if (exclusion)
            selected.difference(range);
        else
            selected.insert(range);
    }
    return selected.toTupleList();
}

} // namespace utils
