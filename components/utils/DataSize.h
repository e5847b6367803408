#pragma once

#include "utils/Types.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace utils {

// Reads one data size: a decimal number with an optional unit, blanks
// allowed around and between them. "4k" and "4 kB" are 4 x 1000, "4KiB" and
// "4Ki" 4 x 1024, "3B" is 3. Prefixes k/K, M, G, T, P; base 1000 needs "k",
// base 1024 ("i") needs "K". Anything else, or a size beyond 64 bits, gives
// no value.
std::optional<std::uint64_t> parseDataSize(std::string_view text);

// Reads a list of sizes, ranges ("1k-64k", "-4k", "1M-") and exclusions
// ("!4k") separated by "," or ";" into the flat bounds [a0, b0, a1, b1, ...]
// of the selected sizes, ascending and non-overlapping. A list that starts
// with an exclusion starts from every size. Items that cannot be read are
// skipped.
std::vector<location_t> parseDataSizeList(const QString& text);

} // namespace utils
