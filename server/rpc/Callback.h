#pragma once

#include "rpc/NativeArguments.h"
#include "serialization/MsgPack.h"
#include "serialization/WirePacker.h"

#include <msgpack.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace intercom::meta {

// The signature type of a function, as its hash is compared between caller
// and callee: parameters without references and qualifiers.
template <typename Signature> struct TypeOf;

template <typename R, typename... Args> struct TypeOf<R(Args...)> {
    using Result = R;
    using Function = std::function<R(std::decay_t<Args>...)>;
    // Folds the replies of a collective call: (accumulated, next, replier's rank) -> accumulated.
    using MergeCallback = std::function<R(R accumulated, R next, unsigned rank)>;
    // Post-processes a result before the reply.
    using Reducer = std::function<R(R)>;

    static std::size_t hash() { return typeid(Function).hash_code(); }
};

// A collective call of a function without result reports each reply's rank.
template <typename... Args> struct TypeOf<void(Args...)> {
    using Result = void;
    using Function = std::function<void(std::decay_t<Args>...)>;
    using MergeCallback = std::function<void(unsigned rank)>;
    using Reducer = std::function<void()>;

    static std::size_t hash() { return typeid(Function).hash_code(); }
};

template <typename Signature> std::size_t signatureHash()
{
    return TypeOf<Signature>::hash();
}

// A value that may point into memory its caller owns: encoded at once rather
// than kept until the call is sent or served.
template <typename T>
inline constexpr bool refersElsewhere = std::is_pointer_v<T> || std::is_same_v<T, std::string_view>;

// Packs values as one msgpack array, in order. The values are kept as they
// are (NativeArguments) and encoded only when the call leaves the process or
// its arguments are read as msgpack: a callee in the same process whose
// parameters have exactly these types takes them over unencoded.
template <typename... Args> MsgPack packArguments(Args&&... args)
{
    MsgPack packed;
    if constexpr ((refersElsewhere<std::decay_t<Args>> || ...)) {
        std::vector<char> bytes;
        WireBuffer buffer(bytes);
        WirePacker packer(buffer);
        packer.pack_array(static_cast<std::uint32_t>(sizeof...(Args)));
        (packer.pack(args), ...);
        packed.setEncoded(bytes.data(), bytes.size());
    } else {
        packed.setNative(std::make_unique<NativeArguments<std::decay_t<Args>...>>(
            std::tuple<std::decay_t<Args>...>(std::forward<Args>(args)...)));
    }
    return packed;
}

// A result packed as one msgpack value.
template <typename R> MsgPack packResult(const R& value)
{
    MsgPack packed;
    packed.store(value);
    return packed;
}

// A registered function: runs from msgpack arguments and packs its result.
class Callback {
public:
    virtual ~Callback() = default;

    // The hash of std::function<R(Args...)> for the function's signature.
    virtual std::size_t typeHash() const = 0;
    // Runs with value converted into the only parameter (a function without
    // parameters ignores it). std::bad_cast when value is no MsgPack.
    virtual MsgPack invoke(const UniParInterface& value) = 0;
    // Runs with the elements of the msgpack array arguments as parameters:
    // missing trailing ones stay value-initialised, surplus ones are ignored.
    // std::bad_cast when arguments is no MsgPack, msgpack::type_error when it
    // is no array or an element does not convert.
    virtual MsgPack invokePacked(const UniParInterface& arguments) = 0;
    // As invokePacked, but takes over arguments handed over unencoded when
    // they are exactly the parameters; arguments is left nil or unchanged.
    virtual MsgPack invokeTaking(MsgPack& arguments) { return invokePacked(arguments); }
};

template <typename F, typename... Args> class FunctorCallback : public Callback {
public:
    using Result = std::invoke_result_t<F&, Args...>;

    explicit FunctorCallback(F function)
        : m_function(std::move(function))
    {
    }

    std::size_t typeHash() const override { return TypeOf<Result(Args...)>::hash(); }

    MsgPack invoke(const UniParInterface& value) override
    {
        const msgpack::object& object = dynamic_cast<const MsgPack&>(value).object();
        if constexpr (sizeof...(Args) == 0) {
            (void)object;
            return call(std::tuple<> {});
        } else if constexpr (sizeof...(Args) == 1) {
            Parameters parameters {};
            object.convert(std::get<0>(parameters));
            return call(std::move(parameters));
        } else {
            throw std::logic_error("A function of several parameters takes its arguments packed.");
        }
    }

    MsgPack invokePacked(const UniParInterface& arguments) override
    {
        const msgpack::object& object = dynamic_cast<const MsgPack&>(arguments).object();
        if (object.type != msgpack::type::ARRAY)
            throw msgpack::type_error();
        Parameters parameters {};
        convertElements(object.via.array, parameters, std::index_sequence_for<Args...> {});
        return call(std::move(parameters));
    }

    MsgPack invokeTaking(MsgPack& arguments) override
    {
        if (auto native = arguments.takeNative<NativeArguments<std::decay_t<Args>...>>())
            return call(native->take());
        return invokePacked(arguments);
    }

private:
    using Parameters = std::tuple<std::decay_t<Args>...>;

    template <std::size_t... I>
    static void convertElements(const msgpack::object_array& array, Parameters& parameters, std::index_sequence<I...>)
    {
        ((I < array.size ? (void)array.ptr[I].convert(std::get<I>(parameters)) : void()), ...);
    }

    MsgPack call(Parameters&& parameters)
    {
        if constexpr (std::is_void_v<Result>) {
            std::apply(m_function, std::move(parameters));
            return MsgPack();
        } else {
            return packResult(std::apply(m_function, std::move(parameters)));
        }
    }

    F m_function;
};

namespace detail {

template <typename T> struct CallableTraits : CallableTraits<decltype(&T::operator())> {
};

template <typename R, typename... Args> struct CallableTraits<R (*)(Args...)> {
    using Signature = R(Args...);
};

template <typename R, typename... Args> struct CallableTraits<R(Args...)> {
    using Signature = R(Args...);
};

template <typename C, typename R, typename... Args> struct CallableTraits<R (C::*)(Args...)> {
    using Signature = R(Args...);
};

template <typename C, typename R, typename... Args> struct CallableTraits<R (C::*)(Args...) const> {
    using Signature = R(Args...);
};

template <typename C, typename R, typename... Args> struct CallableTraits<R (C::*)(Args...) noexcept> {
    using Signature = R(Args...);
};

template <typename C, typename R, typename... Args> struct CallableTraits<R (C::*)(Args...) const noexcept> {
    using Signature = R(Args...);
};

template <typename F, typename Signature> struct MakeCallback;

template <typename F, typename R, typename... Args> struct MakeCallback<F, R(Args...)> {
    static std::unique_ptr<Callback> make(F function)
    {
        return std::make_unique<FunctorCallback<F, Args...>>(std::move(function));
    }
};

} // namespace detail

// The signature R(Args...) of a function object with one call operator, a
// function pointer or a std::function.
template <typename F> using SignatureOf = typename detail::CallableTraits<std::decay_t<F>>::Signature;

// Wraps any function object with one call operator into a Callback.
template <typename F> std::unique_ptr<Callback> makeCallback(F function)
{
    return detail::MakeCallback<std::decay_t<F>, SignatureOf<F>>::make(std::move(function));
}

} // namespace intercom::meta
