// The archive's precomputed thumbnails, turned into protocol summaries keyed
// by trace-store ids.

#include "formats/Otf2Thumbnails.h"
#include "formats/Otf2Data.h"
#include "formats/Otf2Format.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Otf2Thumbnails {

constexpr std::uint64_t allBits = std::numeric_limits<std::uint64_t>::max();
// Samples are read one by one into a growing vector; the header's count only
// reserves up to this many, so a damaged header cannot force a huge
// allocation before any sample was read.
constexpr std::uint32_t reserveLimit = 4096;

std::unordered_map<std::string, ThumbnailKind> thumbnailKinds()
{
    return {
        { "region activity", { 0, 10 } },
        { "Region exclusive time", { 0, 10 } },
        { "Region invocation count", { 0, 11 } },
        { "Point-to-point bytes sent", { 3, 20 } },
        { "Point-to-point bytes received", { 3, 21 } },
        { "Point-to-point send operation count", { 3, 22 } },
        { "Point-to-point receive operation count", { 3, 23 } },
        { "One-sided bytes sent", { 4, 30 } },
        { "One-sided bytes received", { 4, 31 } },
        { "One-sided send operation count", { 4, 32 } },
        { "One-sided receive operation count", { 4, 33 } },
        { "Collective bytes sent", { 3, 40 } },
        { "Collective send operation count", { 3, 41 } },
        { "I/O bytes read", { 5, 50 } },
        { "I/O bytes written", { 5, 51 } },
        { "I/O read operation count", { 5, 52 } },
        { "I/O write operation count", { 5, 53 } },
        { "I/O read op count", { 5, 52 } },
        { "I/O write op count", { 5, 53 } },
    };
}

Ctp::Thumbnail::Summary makeSummary(
    const std::vector<std::int32_t>& ids, std::uint64_t baseline, const std::vector<std::uint64_t>& values)
{
    Ctp::Thumbnail::Summary summary;
    if (ids.empty()) {
        if (baseline != 0 && baseline != allBits)
            summary.values[otherId] += static_cast<double>(baseline);
        return summary;
    }
    std::uint64_t sum = 0;
    for (std::uint64_t value : values)
        sum += value; // wraps, as the archive's counters do
    std::uint64_t remainder = 0;
    if (baseline != 0 && baseline != allBits && sum <= baseline)
        remainder = baseline - sum;
    for (std::size_t i = 0; i < ids.size(); ++i)
        summary.values[ids[i]] += static_cast<double>(values[i]);
    if (remainder != 0)
        summary.values[otherId] += static_cast<double>(remainder);
    return summary;
}

} // namespace Otf2Thumbnails

namespace {

using namespace Otf2Thumbnails;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using CBuffer = std::unique_ptr<T, FreeDeleter>;

// Closes a thumbnail reader however its handling ends.
class ThumbReaderOwner {
public:
    ThumbReaderOwner(OTF2_Reader* reader, OTF2_ThumbReader* thumb)
        : m_reader(reader)
        , m_thumb(thumb)
    {
    }
    ~ThumbReaderOwner()
    {
        if (m_thumb)
            OTF2_Reader_CloseThumbReader(m_reader, m_thumb);
    }
    ThumbReaderOwner(const ThumbReaderOwner&) = delete;
    ThumbReaderOwner& operator=(const ThumbReaderOwner&) = delete;
    OTF2_ThumbReader* get() const { return m_thumb; }

private:
    OTF2_Reader* m_reader;
    OTF2_ThumbReader* m_thumb;
};

bool inSet(const CompressedSet<location_t>& set, std::uint64_t ref)
{
    return set.contains(static_cast<location_t>(ref));
}

// The trace-store id of each metric reference, in order; stops at the first
// reference the archive did not define.
std::vector<std::int32_t> mapReferences(
    const Otf2Data& data, OTF2_ThumbnailType type, const std::uint64_t* refs, std::uint32_t count)
{
    std::vector<std::int32_t> ids;
    ids.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t ref = refs[i];
        if (ref > std::numeric_limits<std::uint32_t>::max())
            break;
        const auto ref32 = static_cast<std::uint32_t>(ref);
        if (type == 0) {
            if (!data.definedRegions.count(ref32))
                break;
            ids.push_back(static_cast<std::int32_t>(ref32));
        } else if (type == 3) {
            if (!inSet(data.m_communicatorIds, ref))
                break;
            const Otf2Data::CommunicatorS* communicator = data.findCommunicator(ref32);
            ids.push_back(communicator ? communicator->storeId : otherId);
        } else if (type == 4) {
            if (!inSet(data.m_rmaWindowIds, ref))
                break;
            auto found = data.m_rmaWindows.find(ref32);
            ids.push_back(found == data.m_rmaWindows.end() ? otherId : found->second.storeId);
        } else if (type == 5) {
            if (!inSet(data.m_ioHandleRefs, ref))
                break;
            ids.push_back(static_cast<std::int32_t>(ref32));
        } else {
            break;
        }
    }
    return ids;
}

// Everything the library hands over of one thumbnail. Reading stops at the
// first sample that cannot be read, so a damaged sample count costs no more
// than the file holds.
RawThumbnail readRawThumbnail(OTF2_ThumbReader* thumb)
{
    RawThumbnail raw;
    char* rawName = nullptr;
    char* rawDescription = nullptr;
    std::uint32_t numberOfMetrics = 0;
    std::uint64_t* rawRefs = nullptr;
    const bool headerRead = OTF2_ThumbReader_GetHeader(thumb, &rawName, &rawDescription, &raw.otf2Type,
                                &raw.numberOfSamples, &numberOfMetrics, &rawRefs)
        == OTF2_SUCCESS;
    CBuffer<char> name(rawName);
    CBuffer<char> description(rawDescription);
    CBuffer<std::uint64_t> refs(rawRefs);
    if (!headerRead || (numberOfMetrics > 0 && !refs))
        return raw;
    if (name)
        raw.name = name.get();
    raw.refs.assign(refs.get(), refs.get() + numberOfMetrics);

    raw.samples.reserve(std::min(raw.numberOfSamples, reserveLimit));
    for (std::uint32_t sample = 0; sample < raw.numberOfSamples; ++sample) {
        RawThumbnail::Sample read;
        read.values.resize(numberOfMetrics);
        if (OTF2_ThumbReader_ReadSample(thumb, &read.baseline, numberOfMetrics, read.values.data()) != OTF2_SUCCESS)
            return raw;
        raw.samples.push_back(std::move(read));
    }
    raw.complete = true;
    return raw;
}

// The summaries of one thumbnail, or nothing when it is unknown, refers to
// an undefined definition or was not read whole.
std::optional<std::pair<Ctp::Thumbnail::Type, std::vector<Ctp::Thumbnail::Summary>>> convertOneThumbnail(
    const Otf2Data& data, const RawThumbnail& raw, const std::unordered_map<std::string, ThumbnailKind>& kinds)
{
    auto kind = kinds.find(raw.name);
    if (kind == kinds.end() || kind->second.otf2Type != raw.otf2Type) {
        std::cerr << "[Info] Unknown thumbnail named: " << raw.name << "\n";
        return std::nullopt;
    }
    if (!raw.complete || raw.numberOfSamples == 0)
        return std::nullopt;
    const auto metrics = static_cast<std::uint32_t>(raw.refs.size());
    const std::vector<std::int32_t> ids = mapReferences(data, raw.otf2Type, raw.refs.data(), metrics);
    if (ids.size() < metrics)
        return std::nullopt;

    std::vector<Ctp::Thumbnail::Summary> summaries;
    summaries.reserve(raw.samples.size());
    for (const RawThumbnail::Sample& sample : raw.samples) {
        if (sample.values.size() != metrics)
            return std::nullopt;
        summaries.push_back(makeSummary(ids, sample.baseline, sample.values));
    }
    return std::make_pair(kind->second.type, std::move(summaries));
}

} // namespace

void Otf2Format::readThumbnails(Thumbnails& thumbnails)
{
    Otf2Data& data = *m_data;
    if (!data.m_reader)
        return;
    std::uint32_t count = 0;
    if (OTF2_Reader_GetNumberOfThumbnails(data.m_reader, &count) != OTF2_SUCCESS || count == 0)
        return;

    std::vector<RawThumbnail> raw;
    for (std::uint32_t index = 0; index < count; ++index) {
        ThumbReaderOwner thumb(data.m_reader, OTF2_Reader_GetThumbReader(data.m_reader, index));
        // Thumbnails are numbered without gaps: a missing one means the
        // anchor's count is wrong (a damaged count would otherwise make
        // this loop run up to 2^32 times).
        if (!thumb.get())
            break;
        raw.push_back(readRawThumbnail(thumb.get()));
    }
    convertThumbnails(raw, thumbnails);
}

void Otf2Format::convertThumbnails(const std::vector<RawThumbnail>& raw, Thumbnails& thumbnails)
{
    const auto kinds = thumbnailKinds();
    Thumbnails result;
    for (const RawThumbnail& one : raw) {
        auto converted = convertOneThumbnail(*m_data, one, kinds);
        if (converted)
            result.try_emplace(converted->first, std::move(converted->second)); // the first of a type stays
    }
    if (!result.empty())
        addTraceFeature(3);
    thumbnails = std::move(result);
}
