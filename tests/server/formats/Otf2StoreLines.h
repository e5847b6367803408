#pragma once

// What a worker's counter store and warning table hold, as sorted-later
// lines that tests compare between worker counts and search for values.

#include "serialization/WarningTable.h"
#include "worker/store/CounterStore.h"

#include <sstream>
#include <string>
#include <vector>

namespace otf2storelines {

// One line per counter curve: "<name> at <location>: <time>=<value> ...".
inline std::vector<std::string> counterCurves(const Worker::CounterStore& counters)
{
    std::vector<std::string> lines;
    for (const auto& [id, counter] : counters.counters()) {
        for (const auto& [location, series] : counter.series) {
            std::ostringstream line;
            line << counter.name << " at " << location << ":";
            for (const Worker::CounterStore::Point& point : series)
                line << " " << point.time << "=" << point.value;
            lines.push_back(line.str());
        }
    }
    return lines;
}

// One line per warning title: "<type> <text> x<count>".
inline std::vector<std::string> warningLines(const WarningTable& warnings)
{
    std::vector<std::string> lines;
    for (const auto& [type, texts] : warnings)
        for (const auto& [text, entry] : texts)
            lines.push_back(std::to_string(type) + " " + text + " x" + std::to_string(entry.count));
    return lines;
}

} // namespace otf2storelines
