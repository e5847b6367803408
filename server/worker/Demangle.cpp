#include "worker/Demangle.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

std::string demangleSymbol(const char* name, std::size_t length)
{
    // Only "_Z..." names are mangled function names; the demangler would
    // otherwise read plain words such as "f" or "i" as type encodings.
    if (name == nullptr || length < 3 || name[0] != '_' || name[1] != 'Z')
        return {};
    const std::string symbol(name, length);
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> text(
        abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status), &std::free);
    if (status != 0 || !text)
        return {};
    return std::string(text.get());
}
