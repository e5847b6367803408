// Snapshot records, which let a load start in the middle of a trace, and the
// thumbnail file, a small overview of the whole trace written beside it.

#include "formats/Otf1Format.h"
#include "formats/Otf1ReaderState.h"

#include <otfaux.h>

#include <limits>
#include <memory>

namespace {

// Widest thumbnail taken: a column buffer per column is allocated up front.
constexpr std::uint32_t thumbnailWidthLimit = 1u << 16;
constexpr Ctp::Thumbnail::Type regionActivity = 10;

struct ThumbnailReaderCloser {
    void operator()(OTFAUX_ThumbnailReader* reader) const { OTFAUX_ThumbnailReader_close(reader); }
};

} // namespace

bool OtfFormat::isChosenSnapshot(std::uint64_t time)
{
    const ReaderState& state = *m_state;
    const std::uint64_t ticks = time >= state.m_timeOffset ? time - state.m_timeOffset : 0;
    storeTime(time);
    if (time >= state.m_timeOffset && ticks == state.m_snapshotTime)
        return true;
    // The reader asks for one snapshot only: the first record of another
    // ends the replay.
    stopSnapshotHandling();
    return false;
}

int OtfFormat::handleEnterSnapshot(void* userData, std::uint64_t time, std::uint64_t beginTime, std::uint32_t function,
    std::uint32_t process, std::uint32_t source, OTF_KeyValueList* list)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState&) {
        if (format.isChosenSnapshot(time))
            format.enter(beginTime, function, process, source, list);
    });
}

int OtfFormat::handleSendSnapshot(void* userData, std::uint64_t time, std::uint64_t beginTime, std::uint32_t sender,
    std::uint32_t receiver, std::uint32_t group, std::uint32_t tag, std::uint32_t length, std::uint32_t source,
    OTF_KeyValueList* list)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState& state) {
        // Sends that carry their receives need no pairing.
        if (format.isChosenSnapshot(time) && state.m_receivedTimeKey == 0)
            format.sendMessage(beginTime, sender, receiver, group, tag, length, source, list);
    });
}

int OtfFormat::handleOpenFileSnapshot(void* userData, std::uint64_t time, std::uint64_t beginTime, std::uint32_t file,
    std::uint32_t process, std::uint64_t, std::uint32_t source, OTF_KeyValueList*)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState&) {
        if (format.isChosenSnapshot(time))
            format.fileOperation(beginTime, file, process, 0, 0, 0, source);
    });
}

int OtfFormat::handleBeginCollopSnapshot(void* userData, std::uint64_t time, std::uint64_t beginTime,
    std::uint32_t process, std::uint32_t operation, std::uint64_t matchingId, std::uint32_t communicator,
    std::uint32_t root, std::uint64_t sent, std::uint64_t received, std::uint32_t source, OTF_KeyValueList*)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState&) {
        if (format.isChosenSnapshot(time))
            format.beginCollectiveOperation(
                beginTime, process, operation, matchingId, communicator, root, sent, received, source);
    });
}

int OtfFormat::handleBeginFileOpSnapshot(void* userData, std::uint64_t time, std::uint64_t beginTime,
    std::uint32_t process, std::uint64_t matchingId, std::uint32_t source, OTF_KeyValueList*)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState&) {
        if (format.isChosenSnapshot(time))
            format.beginFileOperation(beginTime, process, matchingId, source);
    });
}

int OtfFormat::handleCollopCountSnapshot(void* userData, std::uint64_t time, std::uint32_t process,
    std::uint32_t communicator, std::uint64_t count, OTF_KeyValueList*)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState&) {
        if (!format.isChosenSnapshot(time))
            return;
        const auto next = static_cast<std::int64_t>(
            std::min<std::uint64_t>(count, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
        format.setCollectiveSequenceStart(Otf1::id32(process), Otf1::id32(communicator), next);
    });
}

// ---------------------------------------------------------------- thumbnails

void OtfFormat::readThumbnails(Thumbnails& thumbnails)
{
    ReaderState& state = *m_state;
    if (state.m_nameStub.empty())
        return;
    std::unique_ptr<OTFAUX_ThumbnailReader, ThumbnailReaderCloser> reader(
        OTFAUX_ThumbnailReader_open(state.m_nameStub.c_str()));
    if (!reader)
        return;
    std::uint32_t width = 0;
    std::vector<Ctp::Thumbnail::Summary>& columns = thumbnails[regionActivity];
    columns.clear();
    if (!OTFAUX_ThumbnailReader_getWidth(reader.get(), &width) || width == 0 || width > thumbnailWidthLimit)
        return;
    state.m_thumbnailColumns.assign(width, {});
    const auto row = [](void* data, std::uint64_t location, const std::uint32_t* functions) {
        auto& format = *static_cast<OtfFormat*>(data);
        ReaderState& rows = *format.m_state;
        if (rows.m_pendingException)
            return;
        try {
            if (location == 0 || location > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
                format.recordGlobalWarning(PropertyIgnored, std::string());
                return;
            }
            for (std::size_t column = 0; column < rows.m_thumbnailColumns.size(); ++column) {
                const std::uint32_t function = functions[column];
                rows.m_thumbnailColumns[column][function == 0 ? -1 : static_cast<std::int32_t>(function)] += 1.0;
            }
        } catch (...) {
            rows.keepException(std::current_exception());
        }
    };
    const bool complete = OTFAUX_ThumbnailReader_read(reader.get(), row, this) != 0;
    std::vector<std::unordered_map<std::int32_t, double>> histograms = std::move(state.m_thumbnailColumns);
    state.m_thumbnailColumns.clear();
    state.rethrowPendingException();
    if (!complete)
        return;
    for (std::unordered_map<std::int32_t, double>& histogram : histograms) {
        double sum = 0.0;
        for (const auto& [function, count] : histogram)
            sum += count;
        if (sum > 0.0) {
            for (auto& [function, count] : histogram)
                count /= sum;
        }
        columns.push_back(Ctp::Thumbnail::Summary { std::move(histogram) });
    }
    addTraceFeature(3);
}
