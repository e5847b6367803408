#pragma once

// Builds msgpack bytes by hand for the record tests: any shape, any kind,
// duplicate and non-str keys included, so that tests can state exactly what
// a peer sends or what a writer must produce.

#include "serialization/RecordRules.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace wiretest {

class W {
public:
    enum class Kind { Nil, Bool, Positive, Negative, Float64, Float32, Str, Bin, Array, Map };

    // Integers by their sign, in the shortest form.
    W(int value)
        : W(static_cast<std::int64_t>(value))
    {
    }
    W(std::int64_t value)
        : m_kind(value < 0 ? Kind::Negative : Kind::Positive)
        , m_int(value)
        , m_uint(static_cast<std::uint64_t>(value))
    {
    }
    W(double value)
        : m_kind(Kind::Float64)
        , m_double(value)
    {
    }
    W(const char* text)
        : m_kind(Kind::Str)
        , m_text(text)
    {
    }
    W(std::string text)
        : m_kind(Kind::Str)
        , m_text(std::move(text))
    {
    }

    static W u(std::uint64_t value)
    {
        W w(0);
        w.m_kind = Kind::Positive;
        w.m_uint = value;
        return w;
    }
    static W b(bool value)
    {
        W w(0);
        w.m_kind = Kind::Bool;
        w.m_bool = value;
        return w;
    }
    static W f32(float value)
    {
        W w(0);
        w.m_kind = Kind::Float32;
        w.m_double = value;
        return w;
    }
    static W bin(std::string bytes)
    {
        W w(std::move(bytes));
        w.m_kind = Kind::Bin;
        return w;
    }
    static W nil()
    {
        W w(0);
        w.m_kind = Kind::Nil;
        return w;
    }
    static W a(std::initializer_list<W> items = {})
    {
        W w(0);
        w.m_kind = Kind::Array;
        w.m_items.assign(items.begin(), items.end());
        return w;
    }
    static W m(std::initializer_list<std::pair<W, W>> entries = {})
    {
        W w(0);
        w.m_kind = Kind::Map;
        w.m_entries.assign(entries.begin(), entries.end());
        return w;
    }

    std::string bytes() const
    {
        msgpack::sbuffer buffer;
        msgpack::packer<msgpack::sbuffer> pk(buffer);
        pack(pk);
        return std::string(buffer.data(), buffer.size());
    }

private:
    void pack(msgpack::packer<msgpack::sbuffer>& pk) const
    {
        switch (m_kind) {
        case Kind::Nil:
            pk.pack_nil();
            break;
        case Kind::Bool:
            serialization::write(pk, m_bool);
            break;
        case Kind::Positive:
            pk.pack_uint64(m_uint);
            break;
        case Kind::Negative:
            pk.pack_int64(m_int);
            break;
        case Kind::Float64:
            serialization::writeFloat64(pk, m_double);
            break;
        case Kind::Float32: {
            const float f = static_cast<float>(m_double);
            std::uint32_t bits = 0;
            std::memcpy(&bits, &f, sizeof bits);
            char raw[5] = { static_cast<char>(0xca), static_cast<char>(bits >> 24), static_cast<char>(bits >> 16),
                static_cast<char>(bits >> 8), static_cast<char>(bits) };
            pk.pack_bin_body(raw, 5);
            break;
        }
        case Kind::Str:
            serialization::writeStr(pk, m_text);
            break;
        case Kind::Bin:
            serialization::writeBin(pk, m_text.data(), m_text.size());
            break;
        case Kind::Array:
            pk.pack_array(static_cast<std::uint32_t>(m_items.size()));
            for (const W& item : m_items)
                item.pack(pk);
            break;
        case Kind::Map:
            pk.pack_map(static_cast<std::uint32_t>(m_entries.size()));
            for (const auto& [key, value] : m_entries) {
                key.pack(pk);
                value.pack(pk);
            }
            break;
        }
    }

    Kind m_kind;
    bool m_bool = false;
    std::int64_t m_int = 0;
    std::uint64_t m_uint = 0;
    double m_double = 0.0;
    std::string m_text;
    std::vector<W> m_items;
    std::vector<std::pair<W, W>> m_entries;
};

// "81 A6 52 ..." for readable failure messages.
inline std::string hex(const std::string& bytes)
{
    std::string out;
    char buf[4];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02X", c);
        if (!out.empty())
            out += ' ';
        out += buf;
    }
    return out;
}

template <typename T> T decodeAs(const W& wire)
{
    T value {};
    serialization::decode(wire.bytes(), value);
    return value;
}

template <typename T> void decodeInto(const W& wire, T& value)
{
    serialization::decode(wire.bytes(), value);
}

// Writes value and reads it back into a default-constructed one.
template <typename T> T roundTrip(const T& value)
{
    T back {};
    serialization::decode(serialization::encode(value), back);
    return back;
}

// The bytes that value is written as, in hex.
template <typename T> std::string hexOf(const T& value)
{
    return hex(serialization::encode(value));
}

} // namespace wiretest
