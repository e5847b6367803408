#pragma once

#include "serialization/NativeValue.h"
#include "serialization/WirePacker.h"

#include <cstdint>
#include <tuple>
#include <utility>

namespace intercom::meta {

// A call's arguments as the caller passed them. Encoded, they are the msgpack
// array packArguments writes; a callee whose parameters are exactly Args takes
// them back without any encoding.
template <typename... Args> class NativeArguments : public NativeValue {
public:
    explicit NativeArguments(std::tuple<Args...>&& values)
        : m_values(std::move(values))
    {
    }

    void encode(std::vector<char>& out) const override
    {
        WireBuffer buffer(out);
        WirePacker packer(buffer);
        packer.pack_array(static_cast<std::uint32_t>(sizeof...(Args)));
        std::apply([&](const Args&... values) { (packer.pack(values), ...); }, m_values);
    }

    std::tuple<Args...>&& take() { return std::move(m_values); }

private:
    std::tuple<Args...> m_values;
};

} // namespace intercom::meta
