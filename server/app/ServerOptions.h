#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace OrvaneServer {

// The stand-alone server's command line.
struct Options {
    // 0: one worker per core.
    std::uint32_t workers = 0;
    std::uint16_t firstPort = 30000;
    std::uint16_t lastPort = 30010;
    std::string bindAddress = "127.0.0.1";
    bool passwordAuth = true;
    std::string passwordFile;
    // The directories whose files clients may reach and open as traces;
    // empty: the working directory.
    std::vector<std::string> roots;
    bool help = false;
    bool version = false;
};

// The options, or nothing with error set to a one-line explanation.
std::optional<Options> parseOptions(const std::vector<std::string>& arguments, std::string& error);

std::string usageText();

// The first line of path as the operator's password (a trailing "\r" is
// dropped). Nothing, with error set, when the file cannot be read or the
// line is empty; warning is set when others may read the file.
std::optional<std::string> readPasswordFile(const std::string& path, std::string& error, std::string& warning);

} // namespace OrvaneServer
