#pragma once

#include <vector>

// A value that is still the C++ value it came from: within one process it is
// handed over as it is, and encoded only when it goes on a wire or someone
// reads it as msgpack.
class NativeValue {
public:
    virtual ~NativeValue() = default;

    // Appends the value's msgpack encoding (as WirePacker writes it).
    virtual void encode(std::vector<char>& out) const = 0;

protected:
    NativeValue() = default;
    NativeValue(const NativeValue&) = default;
    NativeValue& operator=(const NativeValue&) = default;
};
