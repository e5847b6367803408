// The zoom overview strip on traces opened on the real internal server: it
// asks for the state timeline (or the stored thumbnail) and shows it.

#include "TraceViewFixture.h"

#include "display/ZoomDisplay/ZoomMainWidget.h"
#include "display/shared/TraceAccessors.h"
#include "settings/DummyDisplaySettings.h"
#include "shared/trace/TraceDb.h"
#include "support/Otf2ArchiveWriter.h"
#include "support/TempDir.h"
#include "support/TestData.h"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using viewtest::TraceViewFixture;

// Two ranks busy in "compute" for most of the trace, with a stored
// region-activity thumbnail (where the OTF2 library can read it back).
fs::path writeBusyArchive(const fs::path& dir)
{
    using namespace otf2test;
    Otf2ArchiveWriter w;
    w.creator("zoom overview fixture");
    w.clockProperties({ .timerResolution = 1'000'000'000, .globalOffset = 0, .traceLength = 1'000 });
    w.locationGroup({ .id = 0, .name = "MPI Rank 0" });
    w.location({ .id = 0, .name = "Master thread", .group = 0 });
    w.locationGroup({ .id = 1, .name = "MPI Rank 1" });
    w.location({ .id = 1, .name = "Master thread", .group = 1 });
    w.region({ .id = 0, .name = "main" });
    w.region({ .id = 1, .name = "compute" });
    for (std::uint64_t l : { 0u, 1u })
        w.enter(l, 0, 0).enter(l, 10, 1).leave(l, 990, 1).leave(l, 1000, 0);
    w.thumbnail({ .name = "Region exclusive time",
        .type = 0,
        .refs = { 0, 1 },
        .samples = { { 100, { 20, 80 } }, { 100, { 10, 90 } }, { 100, { 10, 90 } } } });
    return w.write(dir);
}

class ZoomOverviewServerTest : public TraceViewFixture {
protected:
    // The strip's pixels along the row just above its bottom margin that
    // are not the trace's background, left of the zoom window.
    static int busyPixels(ZoomMainWidget& strip, TraceDb& trace)
    {
        const QImage image = strip.grab().toImage();
        const QRgb background = displayBackgroundBrush(trace).color().rgb();
        const int y = strip.height() - 4;
        int busy = 0;
        for (int x = 4; x < strip.beginHandleRect().left() - 1; ++x) {
            if (image.pixelColor(x, y).rgb() != background)
                ++busy;
        }
        return busy;
    }

    // Binds the strip to the trace, zoomed to its last tenth so that the
    // window leaves the rest of the picture uncovered, and shows it.
    static void showOverLastTenth(ZoomMainWidget& strip, TraceDb* trace, QSize size)
    {
        strip.resize(size);
        strip.setTraceDb(trace);
        const TimeRange whole { trace->context().startTime, trace->context().stopTime };
        trace->impl()->setZoom(whole.end - (whole.end - whole.begin) / 10, whole.end);
        strip.updateRanges();
        strip.show();
    }

    testsupport::TempDir m_dir;
};

TEST_F(ZoomOverviewServerTest, StripShowsTheStateTimelineOfWrittenAndRealTraces)
{
    for (const fs::path& path :
        { writeBusyArchive(m_dir.path() / "busy"), testsupport::realOtf2Archive("ping-pong-otf2") }) {
        QPointer<TraceView> view = openLoadedView(path);
        ASSERT_TRUE(view) << path;
        TraceDb* trace = view->traceDb().get();
        ASSERT_NE(trace, nullptr);
        DummyDisplaySettings settings;
        ZoomMainWidget strip(settings, false);
        showOverLastTenth(strip, trace, QSize(400, 40));
        strip.sendTransaction();
        ASSERT_TRUE(spin([&] { return strip.hasStateTimeline(); })) << path;
        EXPECT_GT(busyPixels(strip, *trace), (strip.beginHandleRect().left() - 5) / 2) << path;
        delete view.data();
    }
}

TEST_F(ZoomOverviewServerTest, PreviewShowsTheStoredThumbnailOrStopsAskingWithoutOne)
{
    QPointer<TraceView> view = openLoadedView(writeBusyArchive(m_dir.path() / "thumb"));
    ASSERT_TRUE(view);
    TraceDb* trace = view->traceDb().get();
    DummyDisplaySettings settings;
    ZoomMainWidget strip(settings, true);
    showOverLastTenth(strip, trace, QSize(300, 50));
    ASSERT_TRUE(strip.thumbnailRequest());
    strip.sendTransaction();
    ASSERT_TRUE(spin([&] { return strip.hasThumbnail(); }));
    // The installed OTF2 library cannot read back the thumbnails it writes;
    // then the server answers with an error and the strip stops asking.
    if (strip.thumbnailRequest()) {
        EXPECT_GT(busyPixels(strip, *trace), (strip.beginHandleRect().left() - 5) / 2);
    } else {
        EXPECT_EQ(busyPixels(strip, *trace), 0);
        strip.sendTransaction();
        EXPECT_FALSE(strip.hasThumbnail());
        EXPECT_FALSE(strip.hasStateTimeline());
    }
}

} // namespace
