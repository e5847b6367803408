#pragma once

#include <string>

namespace intercom {

// Reports a problem that has no caller to go to (a message that could not be
// answered) on standard error, prefixed "[Warning] ".
void logRpcWarning(const std::string& text);

} // namespace intercom
