#pragma once

#include <string>

namespace utils {

// Names the calling thread as debuggers and /proc show it; the system keeps
// at most 15 characters.
void setThreadName(const std::string& name);

} // namespace utils
