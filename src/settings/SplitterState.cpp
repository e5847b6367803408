#include "settings/SplitterState.h"

#include <QDataStream>
#include <QIODevice>

namespace {

constexpr qint32 marker = 0xff;
constexpr qint32 currentVersion = 1;
// Marker, version, count, collapsible, handle width, opaque, orientation.
constexpr qsizetype fixedSize = 4 + 4 + 4 + 1 + 4 + 1 + 4;

} // namespace

QByteArray SplitterState::toByteArray() const
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_0);
    stream << marker << currentVersion << sizes << childrenCollapsible << qint32(handleWidth) << opaqueResize
           << qint32(orientation) << true;
    return bytes;
}

std::optional<SplitterState> SplitterState::fromByteArray(const QByteArray& bytes)
{
    QDataStream stream(bytes);
    stream.setVersion(QDataStream::Qt_5_0);
    qint32 readMarker = 0;
    qint32 version = 0;
    quint32 count = 0;
    stream >> readMarker >> version >> count;
    if (stream.status() != QDataStream::Ok || readMarker != marker || version < 0 || version > currentVersion)
        return std::nullopt;
    // Checked before the list is read: the stream would reserve the count.
    const qsizetype expected = fixedSize + qsizetype(count) * 4 + (version >= 1 ? 1 : 0);
    if (count > quint32(bytes.size()) || bytes.size() != expected)
        return std::nullopt;

    SplitterState state;
    state.sizes.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        qint32 size = 0;
        stream >> size;
        state.sizes.append(size);
    }
    qint32 handleWidth = 0;
    qint32 orientation = 0;
    stream >> state.childrenCollapsible >> handleWidth >> state.opaqueResize >> orientation;
    if (version >= 1) {
        bool opaqueResizeSet = false;
        stream >> opaqueResizeSet;
    }
    if (stream.status() != QDataStream::Ok || (orientation != horizontal && orientation != vertical))
        return std::nullopt;
    state.handleWidth = handleWidth;
    state.orientation = orientation;
    return state;
}
