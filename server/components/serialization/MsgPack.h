#pragma once

#include "serialization/NativeValue.h"
#include "serialization/UniParInterface.h"
#include "serialization/WirePacker.h"

#include <msgpack/object.hpp>
#include <msgpack/zone.hpp>

#include <memory>

// A value holding one msgpack object. The memory the object refers to lives
// in the value's own zone, taken from the ZonePool on first need and given
// back when the value is destroyed.
//
// Records with msgpack-c's intrusive hooks (msgpack_pack / msgpack_unpack)
// go in with store() and come out with load() or as(). Other types go through
// msgpack-c's adaptors, which this header leaves out to stay light: a file
// that stores or loads them includes <msgpack.hpp>.
//
// A value may also hold a NativeValue (setNative): it is encoded straight
// onto the wire by serialize(), or decoded on its first read as msgpack, so
// that a value handed over within the process need not be encoded at all
// when its receiver takes it back out (takeNative). That first read changes
// the value: two threads must not make it at once.
class MsgPack : public UniParInterface {
public:
    MsgPack();
    // Decodes one value at pos, as deserialize().
    MsgPack(const std::vector<char>& in, std::size_t& pos);
    MsgPack(const MsgPack& other);
    explicit MsgPack(const UniParInterface& other);
    MsgPack(MsgPack&& other) noexcept;
    MsgPack& operator=(const MsgPack& other);
    MsgPack& operator=(const UniParInterface& other);
    MsgPack& operator=(MsgPack&& other) noexcept;
    ~MsgPack() override;

    bool equals(const UniParInterface& other) const override;
    std::size_t serialize(std::vector<char>& out) const override;
    std::size_t deserialize(const std::vector<char>& in, std::size_t& pos) override;
    std::string toString() const override;
    void assign(const UniParInterface& other) override;
    void assignMove(UniParInterface&& other) override;

    void setInt(int value) override;
    void setUnsigned(std::uint64_t value) override;
    void setDouble(double value) override;
    void setString(const std::string& value) override;
    void setBinary(const std::vector<char>& value) override;
    void setIntArray(const std::vector<int>& value) override;

    // The value's zone, taken from the pool on first call.
    msgpack::zone& acquireZone();
    bool hasZone() const { return m_zone != nullptr; }

    const msgpack::object& object() const
    {
        if (m_native)
            decodeNative();
        return m_object;
    }
    // Sets the object as it is: everything it refers to must live in this
    // value's zone (acquireZone) or be static.
    void setObject(const msgpack::object& object)
    {
        m_native.reset();
        m_object = object;
    }
    // Sets a deep copy of object, made in this value's zone.
    void copyObject(const msgpack::object& object);

    // Replaces the value by exactly one msgpack value encoded in data
    // (bounded as every wire decode; trailing bytes: msgpack::parse_error).
    void setEncoded(const char* data, std::size_t size);

    // Replaces the value by native, kept as it is until it is read or sent.
    void setNative(std::unique_ptr<NativeValue> native);
    bool holdsNative() const { return m_native != nullptr; }
    // The held NativeValue when it is a V, moved out (the value becomes nil);
    // null otherwise, the value unchanged.
    template <typename V> std::unique_ptr<V> takeNative()
    {
        if (!dynamic_cast<V*>(m_native.get()))
            return nullptr;
        std::unique_ptr<V> taken(static_cast<V*>(m_native.release()));
        m_object = msgpack::object();
        return taken;
    }

    // Stores any value msgpack-c can pack, records with intrusive hooks
    // included. Doubles are written as float 64 (see WirePacker).
    template <typename T> void store(const T& value)
    {
        std::vector<char> bytes;
        WireBuffer buffer(bytes);
        WirePacker packer(buffer);
        packer.pack(value);
        setEncoded(bytes.data(), bytes.size());
    }

    // Converts the value into value (msgpack-c's converters: a wrong kind
    // raises msgpack::type_error).
    template <typename T> void load(T& value) const { object().convert(value); }

    template <typename T> T as() const
    {
        T value {};
        load(value);
        return value;
    }

    // The value's plain msgpack encoding.
    void packObject(std::vector<char>& out) const;

protected:
    // The other value as a MsgPack; std::bad_cast when it is not one.
    static const MsgPack& asMsgPack(const UniParInterface& other);

private:
    // Turns the held NativeValue into the object it encodes.
    void decodeNative() const;
    // Sets the object to native's encoding, decoded into this value's zone.
    void decode(const NativeValue& native) const;

    // Mutable: a native value is decoded on its first read.
    mutable std::unique_ptr<msgpack::zone> m_zone;
    mutable msgpack::object m_object;
    // Set: the value is this, and m_object not made yet.
    mutable std::unique_ptr<NativeValue> m_native;
};
