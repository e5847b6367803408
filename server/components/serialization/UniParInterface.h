#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One value of a UniParListC. The only implementations are MsgPack and
// CompressedMsgPack; operations that take another value require it to be a
// MsgPack (std::bad_cast otherwise).
class UniParInterface {
public:
    virtual ~UniParInterface() = default;

    // Deep equality; false when the msgpack types differ.
    virtual bool equals(const UniParInterface& other) const = 0;
    // Appends the encoded value and returns the number of bytes appended.
    virtual std::size_t serialize(std::vector<char>& out) const = 0;
    // Decodes one value at pos, moves pos past it and returns the bytes consumed.
    virtual std::size_t deserialize(const std::vector<char>& in, std::size_t& pos) = 0;
    // The value's JSON-like text.
    virtual std::string toString() const = 0;
    // Deep copy of other.
    virtual void assign(const UniParInterface& other) = 0;
    // Takes over other's value; other becomes nil.
    virtual void assignMove(UniParInterface&& other) = 0;

    virtual void setInt(int value) = 0;
    virtual void setUnsigned(std::uint64_t value) = 0;
    virtual void setDouble(double value) = 0;
    virtual void setString(const std::string& value) = 0;
    virtual void setBinary(const std::vector<char>& value) = 0;
    virtual void setIntArray(const std::vector<int>& value) = 0;

protected:
    UniParInterface() = default;
    UniParInterface(const UniParInterface&) = default;
    UniParInterface& operator=(const UniParInterface&) = default;
};
