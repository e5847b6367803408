#pragma once

// The pieces of the OTF2 reader's thumbnail conversion that do not need an
// open archive.

#include "worker/store/ThumbnailTypes.h"

#include <otf2/otf2.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace Otf2Thumbnails {

// Stands for the part of a sample that its metrics do not account for, and
// for metrics whose definition has no store id.
inline constexpr std::int32_t otherId = -1;

struct ThumbnailKind {
    OTF2_ThumbnailType otf2Type;
    Ctp::Thumbnail::Type type;
};

// Recognised thumbnail names (exact, case-sensitive) with the OTF2 type the
// header must carry and the protocol type they become.
std::unordered_map<std::string, ThumbnailKind> thumbnailKinds();

// One sample as a summary: each metric under its id, the part of the
// baseline the metrics do not cover under otherId.
Ctp::Thumbnail::Summary makeSummary(
    const std::vector<std::int32_t>& ids, std::uint64_t baseline, const std::vector<std::uint64_t>& values);

// One thumbnail as OTF2's thumbnail reader hands it over: its header and
// the samples that could be read. A thumbnail whose header or a sample could
// not be read is marked incomplete and yields nothing.
struct RawThumbnail {
    struct Sample {
        std::uint64_t baseline = 0;
        std::vector<std::uint64_t> values;
    };
    std::string name;
    OTF2_ThumbnailType otf2Type = 0;
    std::vector<std::uint64_t> refs;
    std::uint32_t numberOfSamples = 0;
    std::vector<Sample> samples;
    bool complete = false;
};

} // namespace Otf2Thumbnails
