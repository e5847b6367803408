#pragma once

// Wire form of CompressedSet<int> and CompressedSet<location_t>:
// {"Ranges": [[first, last], ...]}, one two-bound array per range in the
// set's order; int bounds by their sign, location_t bounds as positive
// integers.
//
// Reading starts from the set's own ranges, resizes them to the array's
// length (new ranges start as [0, 0]) and takes the first item of each
// element as first and the second as last, when present; further items are
// ignored. The result must be in the set's order: reversed, unsorted or
// overlapping ranges are refused with msgpack::type_error (touching ones
// are joined), since the set's operations rely on that order. A set is
// never expanded. A map without "Ranges" leaves the set as it was, and a
// failed read leaves it unchanged.

#include "serialization/RecordRules.h"
#include "utils/CompressedSet.h"

#include <stdexcept>

namespace serialization {

// The set holding every id of its domain.
template <typename T> CompressedSet<T> fullSet()
{
    using Range = typename CompressedSet<T>::Range;
    return CompressedSet<T>::fromRanges({ Range { std::numeric_limits<T>::min(), std::numeric_limits<T>::max() } });
}

template <typename T> struct Wire<CompressedSet<T>> {
    using Range = typename CompressedSet<T>::Range;

    template <typename Packer> static void write(Packer& pk, const CompressedSet<T>& set)
    {
        const std::vector<Range>& ranges = set.ranges();
        const std::uint32_t count = checkedSize(ranges.size());
        pk.pack_map(1);
        writeStr(pk, "Ranges");
        pk.pack_array(count);
        for (const Range& range : ranges) {
            pk.pack_array(2);
            serialization::write(pk, range.first);
            serialization::write(pk, range.last);
        }
    }

    static void read(const msgpack::object& o, CompressedSet<T>& set)
    {
        const RecordReader reader(o);
        const msgpack::object* value = reader.find("Ranges");
        if (!value)
            return;
        const msgpack::object_array& array = expectArray(*value);
        std::vector<Range> ranges = set.ranges();
        ranges.resize(array.size, Range { 0, 0 });
        for (std::uint32_t i = 0; i < array.size; ++i) {
            const msgpack::object_array& bounds = expectArray(array.ptr[i]);
            if (bounds.size > 0)
                serialization::read(bounds.ptr[0], ranges[i].first);
            if (bounds.size > 1)
                serialization::read(bounds.ptr[1], ranges[i].last);
        }
        try {
            set = CompressedSet<T>::fromRanges(std::move(ranges));
        } catch (const std::invalid_argument&) {
            throwTypeError();
        }
    }
};

} // namespace serialization

// A set can also be a value of its own (msgpack::pack, object.convert).
namespace msgpack {
MSGPACK_API_VERSION_NAMESPACE(MSGPACK_DEFAULT_API_NS)
{
    namespace adaptor {

    template <typename T> struct pack<CompressedSet<T>> {
        template <typename Stream>
        msgpack::packer<Stream>& operator()(msgpack::packer<Stream>& pk, const CompressedSet<T>& set) const
        {
            ::serialization::Wire<CompressedSet<T>>::write(pk, set);
            return pk;
        }
    };

    template <typename T> struct convert<CompressedSet<T>> {
        const msgpack::object& operator()(const msgpack::object& o, CompressedSet<T>& set) const
        {
            ::serialization::Wire<CompressedSet<T>>::read(o, set);
            return o;
        }
    };

    } // namespace adaptor
} // MSGPACK_API_VERSION_NAMESPACE
} // namespace msgpack
