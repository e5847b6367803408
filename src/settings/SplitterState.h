#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <optional>

// The state of one splitter of a display arrangement, in the byte form the
// platform's splitter saves and restores (big-endian, data stream 5.0):
//
//   field                 width
//   marker 0xff           4
//   version (0 or 1)      4
//   pane count n          4
//   pane sizes            4 each
//   children collapsible  1
//   handle width          4
//   opaque resize         1
//   orientation (1, 2)    4
//   opaque resize set     1, version 1 only
//
// Stored arrangements come from settings files, so the reader takes nothing
// on trust: a count the bytes cannot hold, a short or overlong array or an
// unknown orientation is refused.
class SplitterState {
public:
    static constexpr int horizontal = 1;
    static constexpr int vertical = 2;

    QList<int> sizes;
    bool childrenCollapsible = false;
    int handleWidth = 6;
    bool opaqueResize = true;
    int orientation = horizontal;

    QByteArray toByteArray() const;
    // Nothing when the bytes are not a whole splitter state.
    static std::optional<SplitterState> fromByteArray(const QByteArray& bytes);

    bool operator==(const SplitterState& other) const = default;
};
