#pragma once

#include <string>

namespace intercom {

// Reports a problem that has no caller to go to (a message that could not be
// answered) on standard error, prefixed "[Warning] ".
void logRpcWarning(const std::string& text);

// Reports a call that failed on this side, with where it failed, on standard
// error, prefixed "[Error] ". The caller gets the error's own text only.
void logRpcError(const std::string& text);

} // namespace intercom
