#pragma once

// What a worker's counter store and warning table hold, as sorted-later
// lines that tests compare between worker counts and search for values.

#include "serialization/WarningTable.h"
#include "worker/session/WorkerSession.h"
#include "worker/store/CounterStore.h"
#include "worker/store/MessageStore.h"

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

// One line per stored message: "from <location>@<send> to <receiver>@<receive>
// comm <c> tag <t> size <s> type <k>"; the times with timeDigits significant
// digits (the stream's default, or every digit of a real trace's ticks).
inline std::vector<std::string> messageLines(const Worker::Session& session, int timeDigits = 6)
{
    std::vector<std::string> lines;
    for (const auto& [location, stored] : session.messages().locations()) {
        for (const MessageStore::MessageEvent& event : stored.events) {
            const MessageStore::MessageRecord& record = stored.records.at(event.recordId);
            std::ostringstream line;
            line.precision(timeDigits);
            line << "from " << location << "@" << event.sendTime << " to " << event.receiver << "@"
                 << event.sendTime + event.duration << " comm " << record.communicator << " tag " << record.tag
                 << " size " << record.size << " type " << record.type;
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
