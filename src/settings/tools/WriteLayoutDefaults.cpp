// Writes the trace view's two compiled-in layout defaults into the folder
// given as the only argument; the build runs it and compiles the files in
// under ":/settings/". Each file is a data stream: its version (12), then
// one value written with that version.
//
//   defaultTraceViewToolBarState.raw        the main window's state (a byte array)
//   defaultTraceViewGeneralLayoutData.raw   the display arrangement (a variant hash)

#include "settings/SplitterState.h"

#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QSaveFile>
#include <QSize>
#include <QString>
#include <QVariantHash>
#include <QVariantList>

#include <cstdio>

namespace {

constexpr qint32 fileStreamVersion = QDataStream::Qt_4_6; // 12

// The main window's state as the platform saves it with state version 0:
// no dock widget, a central area of 1130 x 863, and one toolbar line at the
// top holding "Charts" at 0 and "Zoom Toolbar" at 390, both shown and
// horizontal, without a preferred size.
QByteArray toolBarState()
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_0);
    stream << qint32(0xff) << qint32(0); // marker, state version

    // Dock areas: none in use, the central area's size, and which area
    // owns each corner (top left, top right: top; the others: bottom).
    const qint32 topArea = 4;
    const qint32 bottomArea = 8;
    stream << quint8(0xfd) << qint32(0) << QSize(1130, 863) << topArea << topArea << bottomArea << bottomArea;

    // Toolbars: one line in the top area (position 2 of left, right, top,
    // bottom). Per toolbar: object name, shown, position in the line,
    // preferred size (-1: none) and the two words of a floating geometry.
    const qint32 topLine = 2;
    stream << quint8(0xfc) << qint32(1) << topLine << qint32(2);
    const struct {
        const char* name;
        qint32 position;
    } toolBars[] = { { "Charts", 0 }, { "Zoom Toolbar", 390 } };
    for (const auto& toolBar : toolBars) {
        const quint8 shownHorizontal = 1;
        stream << QString::fromLatin1(toolBar.name) << shownHorizontal << toolBar.position << qint32(-1) << quint32(0)
               << quint32(0);
    }
    return bytes;
}

QByteArray splitter(QList<int> sizes, int orientation)
{
    SplitterState state;
    state.sizes = std::move(sizes);
    state.orientation = orientation;
    return state.toByteArray();
}

QVariantHash inner(uint permitted, int orientation, const QByteArray& splitterState, const QVariantList& children)
{
    return {
        { "permittedOrientations", permitted },
        { "orientation", orientation },
        { "isLeaf", false },
        { "splitterState", splitterState },
        { "children", children },
    };
}

QVariantHash leaf(uint permitted, const char* leafClass, const char* displayClass, const char* identifier)
{
    return {
        { "permittedOrientations", permitted },
        { "orientation", 0 },
        { "isLeaf", true },
        { "leafClassName", QString::fromLatin1(leafClass) },
        { "displayClassName", QString::fromLatin1(displayClass) },
        { "displayIdentifier", QString::fromLatin1(identifier) },
    };
}

// The timeline container (vertical only) above, the chart displays in a
// column on the right. The identifiers name no settings yet: a view that
// opens the default finds none of them in its trace's settings and gives
// the displays their defaults.
QVariantHash generalLayoutState()
{
    using S = SplitterState;
    const char* timelineLeaf = "DisplayLayoutTimelineLeaf";
    const char* generalLeaf = "DisplayLayoutGeneralLeaf";
    const QVariantHash timelines = inner(2, 0, splitter({ 29 }, S::horizontal),
        { inner(2, 2, splitter({ 0, 757 }, S::vertical),
            { leaf(2, timelineLeaf, "TimeScaleDisplay", "5567143823040"),
                leaf(2, timelineLeaf, "TimelineDisplay", "5567144421520") }) });

    QVariantHash container = leaf(3, generalLeaf, "TimelineContainerDisplay", "");
    container.remove("displayIdentifier");
    container.insert("timelineContainerState", QVariantHash { { "undocked", false }, { "layoutData", timelines } });

    const QVariantHash charts = inner(3, 2, splitter({ 301, 301, 180 }, S::vertical),
        { leaf(3, generalLeaf, "SummaryChartDisplay", "5567145092736"),
            leaf(3, generalLeaf, "ContextInformationDisplay", "5567145348032"),
            leaf(3, generalLeaf, "LegendDisplay", "5567145781280") });
    const QVariantHash top = inner(3, 1, splitter({ 901, 644 }, S::horizontal), { container, charts });
    return inner(3, 0, splitter({ 784 }, S::horizontal), { top });
}

template <typename T> bool write(const QDir& folder, const char* name, const T& value)
{
    QSaveFile file(folder.filePath(QString::fromLatin1(name)));
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(file.fileName()), qPrintable(file.errorString()));
        return false;
    }
    QDataStream stream(&file);
    stream << fileStreamVersion;
    stream.setVersion(fileStreamVersion);
    stream << value;
    if (stream.status() != QDataStream::Ok || !file.commit()) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(file.fileName()), qPrintable(file.errorString()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    const bool written = write(folder, "defaultTraceViewToolBarState.raw", toolBarState())
        && write(folder, "defaultTraceViewGeneralLayoutData.raw", generalLayoutState());
    return written ? 0 : 1;
}
