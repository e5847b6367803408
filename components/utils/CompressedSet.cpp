#include "utils/CompressedSet.h"

#include <QByteArray>
#include <QDataStream>

template <> CompressedSet<int> CompressedSet<int>::fromByteArray(const QByteArray& bytes)
{
    QDataStream stream(bytes);
    quint32 count = 0;
    stream >> count;
    std::vector<int> bounds;
    // The count comes from the bytes: reserve no more than they can hold.
    bounds.reserve(std::min<std::size_t>(count, static_cast<std::size_t>(bytes.size()) / sizeof(qint32)));
    for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        qint32 value = 0;
        stream >> value;
        bounds.push_back(value);
    }
    if (stream.status() != QDataStream::Ok)
        return {};
    return fromTupleList(bounds);
}

// Both instances are compiled here once, so that every member is checked
// for both value domains.
template class CompressedSet<int>;
template class CompressedSet<location_t>;

namespace utils {

void registerCompressedSetMetaTypes()
{
    qRegisterMetaType<CompressedSet<int>>("CompressedSet<int>");
    qRegisterMetaType<CompressedSet<location_t>>("CompressedSet<location_t>");
}

} // namespace utils
