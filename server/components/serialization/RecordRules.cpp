#include "serialization/RecordRules.h"

#include "serialization/ValueUnpacker.h"

#include <msgpack.hpp>

#include <memory>

namespace serialization {

msgpack::object_handle unpackUntrusted(const char* data, std::size_t size)
{
    auto zone = std::make_unique<msgpack::zone>();
    std::size_t offset = 0;
    msgpack::object value;
    try {
        value = unpackValue(*zone, data, size, offset);
    } catch (const msgpack::size_overflow&) {
        throw msgpack::container_size_overflow("container size overflow");
    }
    if (offset != size)
        throw msgpack::parse_error("extra bytes after the value");
    return msgpack::object_handle(value, std::move(zone));
}

} // namespace serialization
