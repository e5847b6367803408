#pragma once

#include "serialization/CompressedMsgPack.h"
#include "serialization/MsgPack.h"
#include "serialization/SerializationException.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// The unit that client and server exchange: a format version and an ordered
// map from signed 32-bit key to one value.
//
// Byte format (header fields little-endian, the rest msgpack):
//   offset 0  1 byte   0x02
//   offset 1  4 bytes  signed 32-bit magic 0xF020
//   offset 5  1 byte   0x02
//   offset 6  4 bytes  signed 32-bit version major*1000000 + minor*1000 + patch
//   offset 10 ...      entries in ascending key order, each a msgpack integer
//                      key (shortest form) followed by the value:
//                      2.0.0: the plain msgpack value;
//                      3.0.0: the CompressedMsgPack wrapper map.
// There is no entry count: a list ends where its bytes end.
class UniParListC {
public:
    struct FormatVersion {
        std::uint16_t major = 0;
        std::uint16_t minor = 0;
        std::uint16_t patch = 0;

        friend bool operator==(const FormatVersion&, const FormatVersion&) = default;
    };

    // A byte stream without the magic header: holds no entries.
    static constexpr FormatVersion rawVersion { 1, 0, 0 };
    // Every value a plain MsgPack.
    static constexpr FormatVersion plainVersion { 2, 0, 0 };
    // Every value a CompressedMsgPack.
    static constexpr FormatVersion compressedVersion { 3, 0, 0 };

    static constexpr std::int32_t magic = 0xF020;
    static constexpr std::size_t headerSize = 5;
    // The default end of deserialize(): the whole buffer.
    static constexpr std::size_t wholeBuffer = 4'294'967'295u;

    using Entries = std::map<std::int32_t, std::unique_ptr<MsgPack>>;

    explicit UniParListC(FormatVersion version = plainVersion);
    UniParListC(const std::vector<char>& bytes, std::size_t start, std::size_t end = wholeBuffer);
    UniParListC(const UniParListC& other);
    UniParListC& operator=(const UniParListC& other);
    UniParListC(UniParListC&& other) noexcept = default;
    UniParListC& operator=(UniParListC&& other) noexcept = default;
    ~UniParListC() = default;

    FormatVersion version() const { return m_version; }
    bool isCompressed() const { return m_version == compressedVersion; }

    // Appends the byte format and returns the number of bytes appended.
    // SerializationException code 4 for an entry of a list whose version is
    // neither 2.0.0 nor 3.0.0.
    std::size_t serialize(std::vector<char>& out) const;
    std::vector<char> serialize() const;

    // Replaces version and entries by those read from bytes[start, end);
    // end == wholeBuffer means the buffer's length. Returns the bytes consumed.
    // Each value is decoded against the whole buffer; end only decides whether
    // another entry is read. The first occurrence of a key wins.
    // Failures: SerializationException code 2 (header cut short) or 4 (entries
    // in an unknown version), msgpack-c's insufficient_bytes, parse_error,
    // type_error (key not a signed 32-bit integer, bad wrapper) and size
    // overflows. The list then holds what was decoded before the failure.
    std::size_t deserialize(const std::vector<char>& bytes, std::size_t start = 0, std::size_t end = wholeBuffer);

    // std::out_of_range("UniParListC::at") when the key is missing.
    UniParInterface& at(std::int32_t key);
    const UniParInterface& at(std::int32_t key) const;

    // The value under key, first inserting a nil value of the list's kind
    // when missing. SerializationException code 4 for other versions.
    MsgPack& get(std::int32_t key);

    // The value under key read as T; empty when the key is missing or its
    // value is no T. For peers' lists, whose keys may hold anything.
    template <typename T> std::optional<T> find(std::int32_t key) const
    {
        const auto found = m_entries.find(key);
        if (found == m_entries.end())
            return std::nullopt;
        try {
            return found->second->template as<T>();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    bool contains(std::int32_t key) const { return m_entries.count(key) != 0; }
    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    const Entries& entries() const { return m_entries; }
    void erase(std::int32_t key) { m_entries.erase(key); }

    // Creates a value of the list's kind set from value and inserts it. An
    // existing key keeps its value and inserted is false. The value is set
    // with the matching setter (setInt, setUnsigned, setDouble, setString,
    // setBinary, setIntArray), copied from another value, or else stored
    // through msgpack-c (records with intrusive hooks).
    // SerializationException code 4 for versions other than 2.0.0 and 3.0.0.
    template <typename T> std::pair<Entries::iterator, bool> insert(std::int32_t key, const T& value)
    {
        std::unique_ptr<MsgPack> holder = makeValue();
        setValue(*holder, value);
        return m_entries.emplace(key, std::move(holder));
    }

    bool operator==(const UniParListC& other) const;

    // Appends 0x02 and value as 4 little-endian bytes; returns 5.
    static std::size_t writeHeader(std::vector<char>& out, std::int32_t value);
    // Reads the number of the 5-byte header at pos and advances pos by 5.
    // SerializationException code 2 when fewer than 5 bytes are left.
    static std::int32_t readHeader(const std::vector<char>& bytes, std::size_t& pos);

    // A new nil value of the list's kind.
    std::unique_ptr<MsgPack> makeValue() const;

private:
    static void setValue(MsgPack& target, const UniParInterface& value) { target.assign(value); }
    static void setValue(MsgPack& target, const std::string& value) { target.setString(value); }
    static void setValue(MsgPack& target, std::string_view value) { target.setString(std::string(value)); }
    static void setValue(MsgPack& target, const char* value) { target.setString(value); }
    static void setValue(MsgPack& target, const std::vector<char>& value) { target.setBinary(value); }
    static void setValue(MsgPack& target, const std::vector<int>& value) { target.setIntArray(value); }

    template <typename T> static void setValue(MsgPack& target, const T& value)
    {
        if constexpr (std::is_base_of_v<UniParInterface, T>)
            target.assign(value);
        else if constexpr (std::is_same_v<T, bool>)
            target.store(value);
        else if constexpr (std::is_integral_v<T> && std::is_signed_v<T> && sizeof(T) <= sizeof(int))
            target.setInt(value);
        else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>)
            target.setUnsigned(value);
        else if constexpr (std::is_floating_point_v<T>)
            target.setDouble(static_cast<double>(value));
        else if constexpr (std::is_enum_v<T>)
            setValue(target, static_cast<std::underlying_type_t<T>>(value));
        else
            target.store(value);
    }

    void checkEntryVersion() const;

    FormatVersion m_version;
    Entries m_entries;
};

// One line per entry in key order: the key right-aligned in 28 characters,
// " : ", the value's text.
std::ostream& operator<<(std::ostream& out, const UniParListC& list);
