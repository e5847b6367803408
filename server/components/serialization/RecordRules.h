#pragma once

// How every protocol record is written and read.
//
// A record lists its members once, in writing order, in a static function
//
//     template <typename Self, typename Fields>
//     static void fields(Self& self, Fields& f)
//     {
//         f("StartTime", self.startTime)("StopTime", self.stopTime);
//     }
//
// and gets its msgpack hooks from ORVANE_MAP_HOOKS (a map with str keys) or
// ORVANE_ARRAY_HOOKS (a positional array, members without keys). The member
// kinds (int32, uint32, uint64, double, boolean, string, bytes, list, table,
// set, record) are the Wire<T> specialisations below; each one writes the
// canonical form and refuses anything else on reading with
// msgpack::type_error.
//
// Readers only ever touch what the msgpack object already holds: they never
// allocate more than a fixed multiple of the decoded object, and the
// nesting they follow is that of the record types, not of the input.

#include "serialization/WirePacker.h"

// Only the object model, the packer and the buffer: records never go through
// msgpack-c's adaptors, so the header stays light for the many files that
// only declare records.
#include <msgpack/adaptor/check_container_size.hpp>
#include <msgpack/object.hpp>
#include <msgpack/pack.hpp>
#include <msgpack/sbuffer.hpp>

#include <array>
#include <bit>
#include <cmath>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace serialization {

[[noreturn]] inline void throwTypeError()
{
    throw msgpack::type_error();
}

// msgpack cannot hold a str, bin, array or map of more than 2^32 - 1
// bytes or elements; refuse before anything of it is written.
inline std::uint32_t checkedSize(std::size_t size)
{
    if (size > 0xffffffffu)
        throw msgpack::container_size_overflow("container size overflow");
    return static_cast<std::uint32_t>(size);
}

template <typename Packer> void writeStr(Packer& pk, std::string_view text)
{
    const std::uint32_t n = checkedSize(text.size());
    pk.pack_str(n);
    pk.pack_str_body(text.data(), n);
}

template <typename Packer> void writeBin(Packer& pk, const void* data, std::size_t size)
{
    const std::uint32_t n = checkedSize(size);
    pk.pack_bin(n);
    pk.pack_bin_body(static_cast<const char*>(data), n);
}

// The packer's pack_double writes a double holding a whole number as an
// integer (1.0 as 01). The wire wants float 64 always, so the nine bytes are
// composed here and appended raw.
template <typename Packer> void writeFloat64(Packer& pk, double value)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    char bytes[9];
    bytes[0] = static_cast<char>(0xcb);
    for (int i = 0; i < 8; ++i)
        bytes[1 + i] = static_cast<char>((bits >> (56 - 8 * i)) & 0xff);
    pk.pack_bin_body(bytes, 9);
}

// Wire<T>: the member kind of T, with
//   template <typename Packer> static void write(Packer&, const T&);
//   static void read(const msgpack::object&, T&);
template <typename T> struct Wire;

template <typename Packer, typename T> void write(Packer& pk, const T& value)
{
    Wire<std::remove_cvref_t<T>>::write(pk, value);
}

template <typename T> void read(const msgpack::object& o, T&& value)
{
    Wire<std::remove_cvref_t<T>>::read(o, value);
}

// ---------------------------------------------------------------- scalars

// Integers of every width: written in msgpack's shortest form for the
// value, read only from an integer kind within the member's range.
template <typename T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) struct Wire<T> {
    template <typename Packer> static void write(Packer& pk, T value)
    {
        if constexpr (std::is_signed_v<T>)
            pk.pack_int64(static_cast<std::int64_t>(value));
        else
            pk.pack_uint64(static_cast<std::uint64_t>(value));
    }

    static void read(const msgpack::object& o, T& value)
    {
        if (o.type == msgpack::type::POSITIVE_INTEGER) {
            if constexpr (sizeof(T) < sizeof(std::uint64_t) || std::is_signed_v<T>) {
                if (o.via.u64 > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                    throwTypeError();
            }
            value = static_cast<T>(o.via.u64);
            return;
        }
        if constexpr (std::is_signed_v<T>) {
            if (o.type == msgpack::type::NEGATIVE_INTEGER) {
                if constexpr (sizeof(T) < sizeof(std::int64_t)) {
                    if (o.via.i64 < static_cast<std::int64_t>(std::numeric_limits<T>::min()))
                        throwTypeError();
                }
                value = static_cast<T>(o.via.i64);
                return;
            }
        }
        throwTypeError();
    }
};

// Enumerations travel as their underlying integer; any value of that width
// is accepted, the handlers judge its meaning.
template <typename T>
requires std::is_enum_v<T>
struct Wire<T> {
    using Underlying = std::underlying_type_t<T>;

    template <typename Packer> static void write(Packer& pk, T value)
    {
        Wire<Underlying>::write(pk, static_cast<Underlying>(value));
    }

    static void read(const msgpack::object& o, T& value)
    {
        Underlying raw {};
        Wire<Underlying>::read(o, raw);
        value = static_cast<T>(raw);
    }
};

template <> struct Wire<double> {
    template <typename Packer> static void write(Packer& pk, double value) { writeFloat64(pk, value); }

    static void read(const msgpack::object& o, double& value)
    {
        switch (o.type) {
        case msgpack::type::FLOAT64:
        case msgpack::type::FLOAT32:
            value = o.via.f64;
            return;
        case msgpack::type::POSITIVE_INTEGER:
            value = static_cast<double>(o.via.u64);
            return;
        case msgpack::type::NEGATIVE_INTEGER:
            value = static_cast<double>(o.via.i64);
            return;
        default:
            throwTypeError();
        }
    }
};

// Booleans only from the boolean kind: 0 and 1 are refused.
template <> struct Wire<bool> {
    template <typename Packer> static void write(Packer& pk, bool value)
    {
        if (value)
            pk.pack_true();
        else
            pk.pack_false();
    }

    static void read(const msgpack::object& o, bool& value)
    {
        if (o.type != msgpack::type::BOOLEAN)
            throwTypeError();
        value = o.via.boolean;
    }
};

// Text: written as str, read from str or bin (bytes taken as they are).
template <> struct Wire<std::string> {
    template <typename Packer> static void write(Packer& pk, const std::string& value) { writeStr(pk, value); }

    static void read(const msgpack::object& o, std::string& value)
    {
        if (o.type == msgpack::type::STR)
            value.assign(o.via.str.ptr, o.via.str.size);
        else if (o.type == msgpack::type::BIN)
            value.assign(o.via.bin.ptr, o.via.bin.size);
        else
            throwTypeError();
    }
};

// Bytes: written as bin, read from bin or str.
template <> struct Wire<std::vector<std::byte>> {
    template <typename Packer> static void write(Packer& pk, const std::vector<std::byte>& value)
    {
        writeBin(pk, value.data(), value.size());
    }

    static void read(const msgpack::object& o, std::vector<std::byte>& value)
    {
        const char* data = nullptr;
        std::size_t size = 0;
        if (o.type == msgpack::type::BIN) {
            data = o.via.bin.ptr;
            size = o.via.bin.size;
        } else if (o.type == msgpack::type::STR) {
            data = o.via.str.ptr;
            size = o.via.str.size;
        } else {
            throwTypeError();
        }
        const auto* bytes = reinterpret_cast<const std::byte*>(data);
        value.assign(bytes, bytes + size);
    }
};

// A fixed number of bytes (a version triple): written as a bin of exactly N
// bytes; read from a bin or str of at most N bytes, which replace the
// leading bytes while the others keep their values.
template <std::size_t N> struct Wire<std::array<std::uint8_t, N>> {
    template <typename Packer> static void write(Packer& pk, const std::array<std::uint8_t, N>& value)
    {
        writeBin(pk, value.data(), N);
    }

    static void read(const msgpack::object& o, std::array<std::uint8_t, N>& value)
    {
        const char* data = nullptr;
        std::size_t size = 0;
        if (o.type == msgpack::type::BIN) {
            data = o.via.bin.ptr;
            size = o.via.bin.size;
        } else if (o.type == msgpack::type::STR) {
            data = o.via.str.ptr;
            size = o.via.str.size;
        } else {
            throwTypeError();
        }
        if (size > N)
            throwTypeError();
        for (std::size_t i = 0; i < size; ++i)
            value[i] = static_cast<std::uint8_t>(data[i]);
    }
};

// A total order of doubles for ordered sets of records: a NaN after every
// number, all NaNs alike, so that a peer's NaN cannot break a set.
inline std::weak_ordering totalOrder(double a, double b)
{
    const bool aNan = std::isnan(a);
    const bool bNan = std::isnan(b);
    if (aNan || bNan)
        return aNan == bNan ? std::weak_ordering::equivalent
                            : (aNan ? std::weak_ordering::greater : std::weak_ordering::less);
    if (a < b)
        return std::weak_ordering::less;
    if (b < a)
        return std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
}

// ------------------------------------------------------------- containers

inline const msgpack::object_array& expectArray(const msgpack::object& o)
{
    if (o.type != msgpack::type::ARRAY)
        throwTypeError();
    return o.via.array;
}

inline const msgpack::object_map& expectMap(const msgpack::object& o)
{
    if (o.type != msgpack::type::MAP)
        throwTypeError();
    return o.via.map;
}

// A list: resized to the array's length (new elements take their type's
// defaults), then each element read in place. A failure leaves the list
// resized with the elements before the failing one read.
template <typename T> struct Wire<std::vector<T>> {
    template <typename Packer> static void write(Packer& pk, const std::vector<T>& list)
    {
        pk.pack_array(checkedSize(list.size()));
        for (const T& element : list)
            serialization::write(pk, element);
    }

    static void read(const msgpack::object& o, std::vector<T>& list)
    {
        const msgpack::object_array& array = expectArray(o);
        list.resize(array.size);
        for (std::uint32_t i = 0; i < array.size; ++i)
            serialization::read(array.ptr[i], list[i]);
    }
};

// Sets: written in their iteration order (ascending for ordered sets); read
// into a fresh set, equal elements collapsing, which then replaces the
// member. A failure keeps the previous content.
template <typename Set> struct SetWire {
    using Element = typename Set::value_type;

    template <typename Packer> static void write(Packer& pk, const Set& set)
    {
        pk.pack_array(checkedSize(set.size()));
        for (const Element& element : set)
            serialization::write(pk, element);
    }

    static void read(const msgpack::object& o, Set& set)
    {
        const msgpack::object_array& array = expectArray(o);
        Set fresh;
        for (std::uint32_t i = 0; i < array.size; ++i) {
            Element element {};
            serialization::read(array.ptr[i], element);
            fresh.insert(std::move(element));
        }
        set = std::move(fresh);
    }
};

template <typename T, typename Compare, typename Alloc>
struct Wire<std::set<T, Compare, Alloc>> : SetWire<std::set<T, Compare, Alloc>> {
};

template <typename T, typename Hash, typename Eq, typename Alloc>
struct Wire<std::unordered_set<T, Hash, Eq, Alloc>> : SetWire<std::unordered_set<T, Hash, Eq, Alloc>> {
};

// Tables, with a custom form for the values (see writeTableWith /
// readTableWith): keys by their own kind; values in the form of writeValue.
template <typename Packer, typename Table, typename WriteValue>
void writeTableWith(Packer& pk, const Table& table, WriteValue writeValue)
{
    pk.pack_map(checkedSize(table.size()));
    for (const auto& [key, value] : table) {
        serialization::write(pk, key);
        writeValue(pk, value);
    }
}

// Read into a fresh table: a key met again is read over its entry (members
// the later value carries replace, the others stay); the fresh table then
// replaces the member. A failure keeps the previous content.
template <typename Table, typename ReadValue>
void readTableWith(const msgpack::object& o, Table& table, ReadValue readValue)
{
    const msgpack::object_map& map = expectMap(o);
    Table fresh;
    for (std::uint32_t i = 0; i < map.size; ++i) {
        typename Table::key_type key {};
        serialization::read(map.ptr[i].key, key);
        auto entry = fresh.try_emplace(std::move(key)).first;
        readValue(map.ptr[i].val, entry->second);
    }
    table = std::move(fresh);
}

template <typename Table> struct TableWire {
    template <typename Packer> static void write(Packer& pk, const Table& table)
    {
        writeTableWith(pk, table, [](Packer& p, const auto& value) { serialization::write(p, value); });
    }

    static void read(const msgpack::object& o, Table& table)
    {
        readTableWith(o, table, [](const msgpack::object& v, auto& value) { serialization::read(v, value); });
    }
};

template <typename K, typename V, typename Compare, typename Alloc>
struct Wire<std::map<K, V, Compare, Alloc>> : TableWire<std::map<K, V, Compare, Alloc>> {
};

template <typename K, typename V, typename Hash, typename Eq, typename Alloc>
struct Wire<std::unordered_map<K, V, Hash, Eq, Alloc>> : TableWire<std::unordered_map<K, V, Hash, Eq, Alloc>> {
};

// A pair is the positional array [first, second]; missing trailing elements
// keep their values, surplus ones are ignored.
template <typename A, typename B> struct Wire<std::pair<A, B>> {
    template <typename Packer> static void write(Packer& pk, const std::pair<A, B>& pair)
    {
        pk.pack_array(2);
        serialization::write(pk, pair.first);
        serialization::write(pk, pair.second);
    }

    static void read(const msgpack::object& o, std::pair<A, B>& pair)
    {
        const msgpack::object_array& array = expectArray(o);
        if (array.size > 0)
            serialization::read(array.ptr[0], pair.first);
        if (array.size > 1)
            serialization::read(array.ptr[1], pair.second);
    }
};

// ---------------------------------------------------------------- records

template <typename T>
concept HasMsgpackHooks = requires(T& value, const msgpack::object& o)
{
    value.msgpack_unpack(o);
};

// A record member is read into the member as it stands: absent keys keep
// the member's current values.
template <typename T>
requires HasMsgpackHooks<T>
struct Wire<T> {
    template <typename Packer> static void write(Packer& pk, const T& value) { value.msgpack_pack(pk); }

    static void read(const msgpack::object& o, T& value) { value.msgpack_unpack(o); }
};

// Reads a map record: every key must be a str (also those that name no
// member); of two equal keys the first counts; absent keys leave their
// member as it is; unknown keys are ignored.
class RecordReader {
public:
    explicit RecordReader(const msgpack::object& o)
        : m_map(expectMap(o))
    {
        for (std::uint32_t i = 0; i < m_map.size; ++i) {
            if (m_map.ptr[i].key.type != msgpack::type::STR)
                throwTypeError();
        }
    }

    // The value under key (its first occurrence), or null. A linear scan:
    // records have a handful of members and their maps a handful of keys,
    // and it costs no allocation whatever the peer sends.
    const msgpack::object* find(std::string_view key) const
    {
        for (std::uint32_t i = 0; i < m_map.size; ++i) {
            const msgpack::object_str& k = m_map.ptr[i].key.via.str;
            if (std::string_view(k.ptr, k.size) == key)
                return &m_map.ptr[i].val;
        }
        return nullptr;
    }

    template <typename T> RecordReader& operator()(std::string_view key, T&& member)
    {
        if (const msgpack::object* value = find(key))
            serialization::read(*value, member);
        return *this;
    }

private:
    const msgpack::object_map& m_map;
};

template <typename Packer> class RecordWriter {
public:
    RecordWriter(Packer& pk, std::uint32_t memberCount)
        : m_pk(pk)
    {
        m_pk.pack_map(memberCount);
    }

    template <typename T> RecordWriter& operator()(std::string_view key, const T& member)
    {
        writeStr(m_pk, key);
        serialization::write(m_pk, member);
        return *this;
    }

private:
    Packer& m_pk;
};

// Reads a positional record: the first n members from the first n
// elements; members without an element keep their values; surplus elements
// are ignored.
class TupleReader {
public:
    explicit TupleReader(const msgpack::object& o)
        : m_array(expectArray(o))
    {
    }

    template <typename T> TupleReader& operator()(T&& member)
    {
        if (m_next < m_array.size)
            serialization::read(m_array.ptr[m_next], member);
        ++m_next;
        return *this;
    }

private:
    const msgpack::object_array& m_array;
    std::uint32_t m_next = 0;
};

template <typename Packer> class TupleWriter {
public:
    TupleWriter(Packer& pk, std::uint32_t memberCount)
        : m_pk(pk)
    {
        m_pk.pack_array(memberCount);
    }

    template <typename T> TupleWriter& operator()(const T& member)
    {
        serialization::write(m_pk, member);
        return *this;
    }

private:
    Packer& m_pk;
};

class MemberCounter {
public:
    template <typename T> MemberCounter& operator()(std::string_view, const T&)
    {
        ++m_count;
        return *this;
    }

    template <typename T> MemberCounter& operator()(const T&)
    {
        ++m_count;
        return *this;
    }

    std::uint32_t count() const { return m_count; }

private:
    std::uint32_t m_count = 0;
};

template <typename Packer, typename T> void packRecord(Packer& pk, const T& self)
{
    MemberCounter counter;
    T::fields(self, counter);
    RecordWriter<Packer> writer(pk, counter.count());
    T::fields(self, writer);
}

template <typename T> void unpackRecord(const msgpack::object& o, T& self)
{
    RecordReader reader(o);
    T::fields(self, reader);
}

template <typename Packer, typename T> void packTuple(Packer& pk, const T& self)
{
    MemberCounter counter;
    T::fields(self, counter);
    TupleWriter<Packer> writer(pk, counter.count());
    T::fields(self, writer);
}

template <typename T> void unpackTuple(const msgpack::object& o, T& self)
{
    TupleReader reader(o);
    T::fields(self, reader);
}

// ------------------------------------------------------- member adaptors

// A member that travels as an array of one element holding its value.
// Reading: the value must be an array; an empty array leaves the member as
// it is, elements after the first are ignored.
template <typename T> struct InArray {
    T& member;
};

template <typename T> InArray<T> inArray(T& member)
{
    return InArray<T> { member };
}

template <typename T> struct Wire<InArray<T>> {
    template <typename Packer> static void write(Packer& pk, const InArray<T>& wrapped)
    {
        pk.pack_array(1);
        serialization::write(pk, wrapped.member);
    }

    static void read(const msgpack::object& o, const InArray<T>& wrapped)
    {
        const msgpack::object_array& array = expectArray(o);
        if (array.size > 0)
            serialization::read(array.ptr[0], wrapped.member);
    }
};

// --------------------------------------------------------- whole values

// Encodes a value into msgpack bytes.
template <typename T> std::string encode(const T& value)
{
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> pk(buffer);
    serialization::write(pk, value);
    return std::string(buffer.data(), buffer.size());
}

// Unpacks exactly one value from bytes of an untrusted peer, through the
// bounded unpacker of the value layer: containers claiming more elements
// than the input could hold, or nesting too deep, raise
// msgpack::container_size_overflow before anything is allocated for them;
// malformed or cut bytes raise msgpack's parse_error or insufficient_bytes;
// bytes after the value are refused.
msgpack::object_handle unpackUntrusted(const char* data, std::size_t size);

// Decodes bytes of an untrusted peer into an existing value.
template <typename T> void decode(std::string_view bytes, T& value)
{
    const msgpack::object_handle handle = unpackUntrusted(bytes.data(), bytes.size());
    serialization::read(handle.get(), value);
}

} // namespace serialization

// Writer hooks: a record travels as a map with str keys, a positional record
// as an array of its members.
#define ORVANE_MAP_WRITER                                                                                              \
    template <typename Packer> void msgpack_pack(Packer& pk) const                                                     \
    {                                                                                                                  \
        ::serialization::packRecord(pk, *this);                                                                        \
    }

#define ORVANE_ARRAY_WRITER                                                                                            \
    template <typename Packer> void msgpack_pack(Packer& pk) const                                                     \
    {                                                                                                                  \
        ::serialization::packTuple(pk, *this);                                                                         \
    }

// Hooks of a record with its reader inline.
#define ORVANE_MAP_HOOKS                                                                                               \
    ORVANE_MAP_WRITER                                                                                                  \
    void msgpack_unpack(const msgpack::object& o)                                                                      \
    {                                                                                                                  \
        ::serialization::unpackRecord(o, *this);                                                                       \
    }

#define ORVANE_ARRAY_HOOKS                                                                                             \
    ORVANE_ARRAY_WRITER                                                                                                \
    void msgpack_unpack(const msgpack::object& o)                                                                      \
    {                                                                                                                  \
        ::serialization::unpackTuple(o, *this);                                                                        \
    }

// The same with the reader and the wire writer defined in a source file by
// ORVANE_DEFINE_MAP_HOOKS(Type) / ORVANE_DEFINE_ARRAY_HOOKS(Type): the many
// files that only send or receive a record then compile neither. Other
// packers (a test's own buffer) take the inline writer.
#define ORVANE_MAP_HOOKS_OUT_OF_LINE                                                                                   \
    ORVANE_MAP_WRITER                                                                                                  \
    void msgpack_pack(WirePacker& pk) const;                                                                           \
    void msgpack_unpack(const msgpack::object& o);

#define ORVANE_ARRAY_HOOKS_OUT_OF_LINE                                                                                 \
    ORVANE_ARRAY_WRITER                                                                                                \
    void msgpack_pack(WirePacker& pk) const;                                                                           \
    void msgpack_unpack(const msgpack::object& o);

// The wire writers alone, for a record whose reader is written by hand.
#define ORVANE_DEFINE_MAP_WRITER(Type)                                                                                 \
    void Type::msgpack_pack(WirePacker& pk) const                                                                      \
    {                                                                                                                  \
        ::serialization::packRecord(pk, *this);                                                                        \
    }

#define ORVANE_DEFINE_ARRAY_WRITER(Type)                                                                               \
    void Type::msgpack_pack(WirePacker& pk) const                                                                      \
    {                                                                                                                  \
        ::serialization::packTuple(pk, *this);                                                                         \
    }

#define ORVANE_DEFINE_MAP_HOOKS(Type)                                                                                  \
    ORVANE_DEFINE_MAP_WRITER(Type)                                                                                     \
    void Type::msgpack_unpack(const msgpack::object& o)                                                                \
    {                                                                                                                  \
        ::serialization::unpackRecord(o, *this);                                                                       \
    }

#define ORVANE_DEFINE_ARRAY_HOOKS(Type)                                                                                \
    ORVANE_DEFINE_ARRAY_WRITER(Type)                                                                                   \
    void Type::msgpack_unpack(const msgpack::object& o)                                                                \
    {                                                                                                                  \
        ::serialization::unpackTuple(o, *this);                                                                        \
    }
