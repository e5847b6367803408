// The splitter state format against the platform's own splitter: what one
// writes the other reads, and damaged bytes are refused before anything
// would trust their counts.

#include "settings/SplitterState.h"

#include <QDataStream>
#include <QIODevice>
#include <QSplitter>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Row {
    QList<int> sizes;
    Qt::Orientation orientation;
    bool collapsible;
    int handleWidth;
    bool opaque;
};

const std::vector<Row> rows {
    { { 784 }, Qt::Horizontal, false, 6, true },
    { { 901, 644 }, Qt::Horizontal, false, 6, true },
    { { 301, 301, 180 }, Qt::Vertical, false, 6, true },
    { { 0, 757 }, Qt::Vertical, true, 3, false },
};

void fill(QSplitter& splitter, const Row& row)
{
    for (qsizetype i = 0; i < row.sizes.size(); ++i)
        splitter.addWidget(new QWidget);
}

TEST(SplitterStateTest, PlatformSplitterReadsWhatIsWritten)
{
    for (const Row& row : rows) {
        SplitterState state;
        state.sizes = row.sizes;
        state.orientation = row.orientation;
        state.childrenCollapsible = row.collapsible;
        state.handleWidth = row.handleWidth;
        state.opaqueResize = row.opaque;

        QSplitter splitter(row.orientation == Qt::Horizontal ? Qt::Vertical : Qt::Horizontal);
        fill(splitter, row);
        ASSERT_TRUE(splitter.restoreState(state.toByteArray()));
        EXPECT_EQ(splitter.orientation(), row.orientation);
        EXPECT_EQ(splitter.childrenCollapsible(), row.collapsible);
        EXPECT_EQ(splitter.handleWidth(), row.handleWidth);
        EXPECT_EQ(splitter.opaqueResize(), row.opaque);
        // The splitter writes back exactly the bytes it was given.
        EXPECT_EQ(splitter.saveState(), state.toByteArray());
    }
}

TEST(SplitterStateTest, ReadsWhatThePlatformSplitterWrites)
{
    for (const Row& row : rows) {
        QSplitter splitter(row.orientation);
        fill(splitter, row);
        splitter.setChildrenCollapsible(row.collapsible);
        splitter.setHandleWidth(row.handleWidth);
        splitter.setOpaqueResize(row.opaque);
        splitter.setSizes(row.sizes);

        const auto state = SplitterState::fromByteArray(splitter.saveState());
        ASSERT_TRUE(state);
        EXPECT_EQ(state->sizes.size(), row.sizes.size());
        EXPECT_EQ(state->orientation, int(row.orientation));
        EXPECT_EQ(state->childrenCollapsible, row.collapsible);
        EXPECT_EQ(state->handleWidth, row.handleWidth);
        EXPECT_EQ(state->opaqueResize, row.opaque);
    }
}

TEST(SplitterStateTest, DamagedBytesAreRefused)
{
    SplitterState state;
    state.sizes = { 10, 20 };
    const QByteArray good = state.toByteArray();
    ASSERT_EQ(SplitterState::fromByteArray(good), state);

    const auto withCount = [&](quint32 count) {
        QByteArray bytes = good;
        QDataStream stream(&bytes, QIODevice::ReadWrite);
        stream.skipRawData(8);
        stream << count;
        return bytes;
    };
    QByteArray badOrientation = good;
    badOrientation[good.size() - 2] = 3;
    QByteArray badMarker = good;
    badMarker[3] = 0x7f;
    QByteArray badVersion = good;
    badVersion[7] = 2;
    const std::vector<std::pair<const char*, QByteArray>> cases {
        { "empty", QByteArray() },
        { "header only", good.left(8) },
        { "cut in the sizes", good.left(16) },
        { "last byte missing", good.chopped(1) },
        { "a byte too many", good + '\0' },
        { "count beyond the bytes", withCount(0x7fffffff) },
        { "count one too large", withCount(3) },
        { "count one too small", withCount(1) },
        { "orientation 3", badOrientation },
        { "wrong marker", badMarker },
        { "newer version", badVersion },
    };
    for (const auto& [what, bytes] : cases)
        EXPECT_FALSE(SplitterState::fromByteArray(bytes)) << what;

    // Version 0 has no closing flag.
    QByteArray versionZero = good.chopped(1);
    versionZero[7] = 0;
    EXPECT_EQ(SplitterState::fromByteArray(versionZero), state);
}

} // namespace
