#include "rpc/ExceptionRegistry.h"

#include "rpc/CtpErrorRegistration.h"
#include "rpc/RemoteError.h"

#include <any>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <regex>
#include <stdexcept>
#include <system_error>
#include <typeinfo>
#include <variant>

namespace intercom {

namespace {

template <typename T> ExceptionRegistry::Factory withText()
{
    return [](std::int64_t, const std::string& description) { return std::make_exception_ptr(T(description)); };
}

// Types without a text constructor come back default-constructed.
template <typename T> ExceptionRegistry::Factory defaulted()
{
    return [](std::int64_t, const std::string&) { return std::make_exception_ptr(T()); };
}

} // namespace

ExceptionRegistry& ExceptionRegistry::instance()
{
    static ExceptionRegistry registry;
    return registry;
}

ExceptionRegistry::ExceptionRegistry()
{
    auto put = [this](std::uint64_t hash, Factory factory) { m_entries[hash] = Entry { std::move(factory), {} }; };
    put(typeid(std::logic_error).hash_code(), withText<std::logic_error>());
    put(typeid(std::invalid_argument).hash_code(), withText<std::invalid_argument>());
    put(typeid(std::domain_error).hash_code(), withText<std::domain_error>());
    put(typeid(std::length_error).hash_code(), withText<std::length_error>());
    put(typeid(std::out_of_range).hash_code(), withText<std::out_of_range>());
    put(typeid(std::runtime_error).hash_code(), withText<std::runtime_error>());
    put(typeid(std::range_error).hash_code(), withText<std::range_error>());
    put(typeid(std::overflow_error).hash_code(), withText<std::overflow_error>());
    put(typeid(std::underflow_error).hash_code(), withText<std::underflow_error>());
    put(typeid(std::bad_optional_access).hash_code(), defaulted<std::bad_optional_access>());
    put(typeid(std::bad_typeid).hash_code(), defaulted<std::bad_typeid>());
    put(typeid(std::bad_cast).hash_code(), defaulted<std::bad_cast>());
    put(typeid(std::bad_any_cast).hash_code(), defaulted<std::bad_any_cast>());
    put(typeid(std::bad_weak_ptr).hash_code(), defaulted<std::bad_weak_ptr>());
    put(typeid(std::bad_function_call).hash_code(), defaulted<std::bad_function_call>());
    put(typeid(std::bad_alloc).hash_code(), defaulted<std::bad_alloc>());
    put(typeid(std::bad_array_new_length).hash_code(), defaulted<std::bad_array_new_length>());
    put(typeid(std::bad_exception).hash_code(), defaulted<std::bad_exception>());
    put(typeid(std::bad_variant_access).hash_code(), defaulted<std::bad_variant_access>());
    // A future error carries its code in a category of its own; its text survives.
    put(typeid(std::future_error).hash_code(), &makeLogicError);
    put(typeid(std::regex_error).hash_code(), &makeRegexError);
    put(typeid(std::system_error).hash_code(), &makeSystemError);
    // Filled here rather than by a static initialiser of another file, so the
    // entry is there whatever the order of initialisation and linking.
    registerCtpError(*this);
}

bool ExceptionRegistry::add(std::uint64_t typeHash, Entry entry)
{
    std::unique_lock lock(m_mutex);
    return m_entries.try_emplace(typeHash, std::move(entry)).second;
}

std::optional<ExceptionRegistry::Entry> ExceptionRegistry::find(std::uint64_t typeHash) const
{
    std::shared_lock lock(m_mutex);
    const auto found = m_entries.find(typeHash);
    if (found == m_entries.end())
        return std::nullopt;
    return found->second;
}

bool ExceptionRegistry::contains(std::uint64_t typeHash) const
{
    std::shared_lock lock(m_mutex);
    return m_entries.count(typeHash) != 0;
}

std::size_t ExceptionRegistry::size() const
{
    std::shared_lock lock(m_mutex);
    return m_entries.size();
}

} // namespace intercom
