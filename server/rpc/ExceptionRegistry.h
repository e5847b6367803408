#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <typeinfo>

namespace intercom {

// The process-wide table through which an exception that crossed the RPC is
// raised again with its own type: type hash (typeid(T).hash_code()) to a
// factory. It starts with the 22 standard exception types and the protocol's
// error; other layers add their own types during start-up. The first entry of
// a type stays: a later registration of the same type cannot change how
// errors already in flight are raised again.
class ExceptionRegistry {
public:
    using Factory = std::function<std::exception_ptr(std::int64_t errorCode, const std::string& description)>;
    // Reads the code an exception of the entry's type carries (null: none).
    using CodeReader = std::function<std::int64_t(const std::exception&)>;

    struct Entry {
        Factory factory;
        CodeReader codeReader;
    };

    static ExceptionRegistry& instance();

    // Adds the entry of a type hash unless it has one; whether it was added.
    bool add(std::uint64_t typeHash, Entry entry);

    template <typename T> bool add(Factory factory, CodeReader codeReader = {})
    {
        return add(typeid(T).hash_code(), Entry { std::move(factory), std::move(codeReader) });
    }

    std::optional<Entry> find(std::uint64_t typeHash) const;
    bool contains(std::uint64_t typeHash) const;
    std::size_t size() const;

private:
    ExceptionRegistry();

    // Registrations may come from static initialisers of any layer while RPC
    // threads already read, so the table keeps a lock.
    mutable std::shared_mutex m_mutex;
    std::map<std::uint64_t, Entry> m_entries;
};

// Shorthand for ExceptionRegistry::instance().
inline ExceptionRegistry& exceptionRegistry()
{
    return ExceptionRegistry::instance();
}

} // namespace intercom
