#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

// Which parts of a demangled symbol are printed: a set bit prints the
// element, a clear bit leaves it out.
using DemangleOptions = std::uint32_t;

namespace DemangleOption {
constexpr DemangleOptions ReturnTypes = 0x01;
constexpr DemangleOptions Scopes = 0x02;
constexpr DemangleOptions TemplateArguments = 0x04;
constexpr DemangleOptions Parameters = 0x08;
constexpr DemangleOptions Attributes = 0x10;
constexpr DemangleOptions CloneSuffixes = 0x20;
// Set: nested template argument lists end ">>"; clear: "> >".
constexpr DemangleOptions TightAngleBrackets = 0x40;
} // namespace DemangleOption

// The text of an Itanium C++ mangled symbol under the options, and the
// declaration context of a function symbol. Both are empty when the name
// cannot be demangled, and for names longer than 64 KiB or whose text would
// be longer than about a megabyte: such names come from outside and are
// shown as they are. The context is also empty for symbols of no function.
std::pair<std::string, std::string> demangleSymbol(const char* symbol, DemangleOptions options);

// The function group of a mangled function name: its declaration context,
// with everything in the standard library grouped as "std". Empty when there
// is none.
std::string contextGroupName(const char* name);

// The display text of a "_Z..." symbol of the given length: everything but
// the return type, clone suffixes as " (.suffix)", nested template argument
// lists ending "> >". Empty when the name is not a complete mangled symbol
// or contains a NUL.
std::string demangleSymbol(const char* name, std::size_t length);
