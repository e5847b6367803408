#include "RpcTestSupport.h"

#include "rpc/ExceptionRegistry.h"
#include "rpc/RemoteError.h"

#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <future>
#include <memory>
#include <new>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <typeinfo>
#include <variant>
#include <vector>

using intercom::Channel;
using intercom::Priority;
using intercom::RpcRegistry;

namespace {

// A standard exception as a worker function throws it, and what the calling
// boss must catch: its dynamic type and its text (empty: the type's own).
struct StandardCase {
    const char* name;
    std::function<void()> raise;
    const std::type_info& caught;
    std::string text;
};

struct DerivedRange : std::out_of_range {
    DerivedRange()
        : std::out_of_range("derived")
    {
    }
};

const std::string futureText = std::future_error(std::future_errc::broken_promise).what();

const std::vector<StandardCase>& standardCases()
{
    static const std::vector<StandardCase> cases {
        { "logic", [] { throw std::logic_error("t logic"); }, typeid(std::logic_error), "t logic" },
        { "argument", [] { throw std::invalid_argument("t arg"); }, typeid(std::invalid_argument), "t arg" },
        { "domain", [] { throw std::domain_error("t domain"); }, typeid(std::domain_error), "t domain" },
        { "length", [] { throw std::length_error("t length"); }, typeid(std::length_error), "t length" },
        { "range", [] { throw std::out_of_range("t range"); }, typeid(std::out_of_range), "t range" },
        { "runtime", [] { throw std::runtime_error("t runtime"); }, typeid(std::runtime_error), "t runtime" },
        { "rangeError", [] { throw std::range_error("t r"); }, typeid(std::range_error), "t r" },
        { "overflow", [] { throw std::overflow_error("t o"); }, typeid(std::overflow_error), "t o" },
        { "underflow", [] { throw std::underflow_error("t u"); }, typeid(std::underflow_error), "t u" },
        { "optional", [] { (void)std::optional<int>().value(); }, typeid(std::bad_optional_access), "" },
        { "typeid", [] { throw std::bad_typeid(); }, typeid(std::bad_typeid), "" },
        { "cast", [] { throw std::bad_cast(); }, typeid(std::bad_cast), "" },
        { "any", [] { (void)std::any_cast<int>(std::any()); }, typeid(std::bad_any_cast), "" },
        { "weak", [] { (void)std::shared_ptr<int>(std::weak_ptr<int>()); }, typeid(std::bad_weak_ptr), "" },
        { "function", [] { std::function<void()>()(); }, typeid(std::bad_function_call), "" },
        { "alloc", [] { throw std::bad_alloc(); }, typeid(std::bad_alloc), "" },
        { "arrayLength", [] { throw std::bad_array_new_length(); }, typeid(std::bad_array_new_length), "" },
        { "exception", [] { throw std::bad_exception(); }, typeid(std::bad_exception), "" },
        // std::get's own text is lost; the re-made one has the standard text.
        { "variant", [] { (void)std::get<int>(std::variant<int, std::string>("x")); }, typeid(std::bad_variant_access),
            "bad variant access" },
        // A future error comes back as its base class, text kept.
        { "future", [] { throw std::future_error(std::future_errc::broken_promise); }, typeid(std::logic_error),
            futureText },
        { "regex", [] { throw std::regex_error(std::regex_constants::error_brack); }, typeid(std::regex_error), "" },
        { "system", [] { throw std::system_error(std::error_code(2, std::generic_category()), "opening x"); },
            typeid(std::system_error), "opening x: " + std::generic_category().message(2) },
        // A derived type is a type of its own, without an entry.
        { "derived", [] { throw DerivedRange(); }, typeid(std::logic_error), "[Unknown exception]: derived" },
    };
    return cases;
}

// What a call raised: its dynamic type and text, or a note that it returned.
struct Raised {
    const std::type_info* type = nullptr;
    std::string text;
    std::exception_ptr error;
};

Raised raisedBy(const std::function<void()>& call)
{
    Raised raised;
    try {
        call();
    } catch (const std::exception& e) {
        raised.type = &typeid(e);
        raised.text = e.what();
        raised.error = std::current_exception();
    }
    return raised;
}

TEST(ExceptionRegistryOverRpc, StandardExceptionsOfAWorkerArriveWithTheirTypeAndText)
{
    const auto& cases = standardCases();
    auto boss = [&](std::unique_ptr<RpcRegistry> registry) {
        registry->finalizeCallbacks();
        auto raise = registry->getFunction<void(int)>(Channel::DOWN, Priority::Low, "worker::raise");
        for (std::size_t index = 0; index < cases.size(); ++index) {
            const StandardCase& row = cases[index];
            const Raised raised = raisedBy([&] { raise(1, static_cast<int>(index)); });
            ASSERT_NE(raised.type, nullptr) << row.name;
            EXPECT_EQ(*raised.type, row.caught) << row.name << ": " << raised.type->name();
            const std::string expected = row.text.empty() ? raisedBy(row.raise).text : row.text;
            EXPECT_EQ(raised.text, expected) << row.name;
        }
        // The codes survive too.
        try {
            std::rethrow_exception(raisedBy([&] { raise(1, 20); }).error);
        } catch (const std::regex_error& e) {
            EXPECT_EQ(e.code(), std::regex_constants::error_brack);
        }
        try {
            std::rethrow_exception(raisedBy([&] { raise(1, 21); }).error);
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code(), std::error_code(2, std::generic_category()));
        }
    };
    auto worker = [&](std::unique_ptr<RpcRegistry> registry) {
        registry->registerFunction("worker::raise", [&cases](int index) { cases.at(index).raise(); });
        registry->finalizeCallbacks();
    };
    rpctest::runTree(1, boss, worker);
}

TEST(ExceptionRegistryEntries, EveryStandardTypeHasOneAndTheFirstRegistrationStays)
{
    auto& registry = intercom::exceptionRegistry();
    for (const auto& row : standardCases()) {
        const Raised original = raisedBy(row.raise);
        ASSERT_NE(original.type, nullptr) << row.name;
        const bool ownEntry = std::string(row.name) != "derived";
        EXPECT_EQ(registry.contains(original.type->hash_code()), ownEntry) << row.name;
    }
    EXPECT_FALSE(registry.find(typeid(DerivedRange).hash_code()).has_value());

    // A later entry for a standard type changes nothing.
    EXPECT_FALSE(registry.add<std::out_of_range>(
        [](std::int64_t, const std::string&) { return std::make_exception_ptr(std::runtime_error("replaced")); }));
    const Raised range = raisedBy([] {
        std::rethrow_exception(intercom::exceptionFromErrorInfo({ typeid(std::out_of_range).hash_code(), 0, "kept" }));
    });
    EXPECT_EQ(*range.type, typeid(std::out_of_range));
    EXPECT_EQ(range.text, "kept");

    // A new type: the first registration is the one in use.
    struct FirstComer : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    EXPECT_TRUE(registry.add<FirstComer>(
        [](std::int64_t, const std::string& text) { return std::make_exception_ptr(FirstComer("first: " + text)); }));
    EXPECT_FALSE(registry.add<FirstComer>([](std::int64_t, const std::string& text) {
        return std::make_exception_ptr(std::runtime_error("second: " + text));
    }));
    const Raised first = raisedBy([] {
        std::rethrow_exception(intercom::exceptionFromErrorInfo({ typeid(FirstComer).hash_code(), 0, "x" }));
    });
    EXPECT_EQ(*first.type, typeid(FirstComer));
    EXPECT_EQ(first.text, "first: x");
}

// Types re-made without a text ignore what was sent.
TEST(ExceptionRegistryEntries, TextlessTypesIgnoreTheSentText)
{
    const Raised alloc = raisedBy([] {
        std::rethrow_exception(
            intercom::exceptionFromErrorInfo({ typeid(std::bad_alloc).hash_code(), 5, "anything at all" }));
    });
    EXPECT_EQ(*alloc.type, typeid(std::bad_alloc));
    EXPECT_EQ(alloc.text, std::bad_alloc().what());
}

} // namespace
