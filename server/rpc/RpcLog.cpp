#include "rpc/RpcLog.h"

#include <cstdio>

namespace intercom {

namespace {

void writeLine(const char* prefix, const std::string& text)
{
    // One write per line, so that lines of several threads do not mix.
    const std::string line = prefix + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

} // namespace

void logRpcWarning(const std::string& text)
{
    writeLine("[Warning] RPC: ", text);
}

void logRpcError(const std::string& text)
{
    writeLine("[Error] RPC: ", text);
}

} // namespace intercom
