#pragma once

#include <cstddef>
#include <string>

// The display text of an Itanium C++ mangled symbol ("_Z..."): the whole
// demangled symbol without the return type of a function, clone suffixes
// as " (.suffix)", nested template argument lists ending "> >". Empty when
// the name is not a complete mangled symbol, and for names longer than
// 64 KiB or whose text would be longer than about a megabyte: such names
// come from outside and are shown as they are.
std::string demangleSymbol(const char* name, std::size_t length);
