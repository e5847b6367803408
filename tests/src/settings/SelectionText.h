#pragma once

// Readable forms of the optional id sets of filter selections, for
// comparisons whose failures show the sets.

#include "utils/CompressedSet.h"

#include <QStringList>

#include <optional>
#include <string>

namespace selectiontext {

template <typename T> std::string describe(const std::optional<CompressedSet<T>>& part)
{
    if (!part)
        return "absent";
    std::string text = "{";
    for (const auto& range : part->ranges())
        text += " " + std::to_string(range.first) + ".." + std::to_string(range.last);
    return text + " }";
}

inline std::string describe(const QStringList& lines)
{
    return lines.join(" | ").toStdString();
}

} // namespace selectiontext
