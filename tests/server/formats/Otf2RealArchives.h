#pragma once

// What the library's own printer, otf2-print, lists of a real archive's
// events (testsupport::realOtf2Archive finds the archives): the number of
// records of each kind and the number of metric values. Tests of real
// archives compare the reader against it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace otf2realarchives {

// A test name of an archive name: "ping-pong-otf2" gives "ping_pong_otf2".
inline std::string archiveTestName(const testing::TestParamInfo<std::string>& info)
{
    std::string name = info.param;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

struct PrintedEvents {
    std::map<std::string, std::uint64_t> records; // by kind, "ENTER", "MPI_SEND", "METRIC" ...
    std::uint64_t metricValues = 0;

    std::uint64_t count(const std::string& kind) const
    {
        const auto found = records.find(kind);
        return found == records.end() ? 0 : found->second;
    }
};

// Nothing when otf2-print is missing or lists no event.
inline std::optional<PrintedEvents> otf2PrintEvents(const std::filesystem::path& anchor)
{
    const std::string command = "otf2-print '" + anchor.string() + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return std::nullopt;
    PrintedEvents counted;
    bool inEvents = false;
    std::string line;
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, pipe.get())) {
        line += buffer;
        if (line.empty() || line.back() != '\n')
            continue;
        // Event lines follow the dashed rule under the header:
        // <KIND> <location> <time> <fields>, such as
        // METRIC <location> <time> Metric: <ref>, <n> Values: (...), (...)
        if (line.rfind("----", 0) == 0) {
            inEvents = true;
        } else if (inEvents && !line.empty() && line[0] >= 'A' && line[0] <= 'Z') {
            const std::string kind = line.substr(0, line.find(' '));
            ++counted.records[kind];
            const auto values = line.find("Values:");
            if (kind == "METRIC" && values != std::string::npos)
                counted.metricValues += static_cast<std::uint64_t>(std::count(line.begin() + values, line.end(), '('));
        }
        line.clear();
    }
    if (counted.records.empty())
        return std::nullopt;
    return counted;
}

} // namespace otf2realarchives
