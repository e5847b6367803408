#pragma once

#include <cstddef>
#include <string>

// The Itanium C++ demangling of a symbol name, or an empty text when the name
// is not a mangled name.
std::string demangleSymbol(const char* name, std::size_t length);
