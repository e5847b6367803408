#pragma once

// The thumbnail request and its reply: one stored overview of the open
// trace, resampled to the width the client draws it at.

#include "serialization/RecordRules.h"
#include "worker/store/ThumbnailTypes.h"

#include <cstdint>
#include <vector>

namespace Ctp::Thumbnail {

// Region exclusive time, the default thumbnail.
inline constexpr Type regionActivity = 10;

// {"TimelineWidth", "TimelineHeight", "KeepOriginal", "Type"}.
struct ClientRequest {
    std::uint32_t timelineWidth = 0;
    std::uint32_t timelineHeight = 0;
    bool keepOriginal = false;
    Type type = regionActivity;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("TimelineWidth", self.timelineWidth)("TimelineHeight", self.timelineHeight)(
            "KeepOriginal", self.keepOriginal)("Type", self.type);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ClientRequest&, const ClientRequest&) = default;
};

// {"Request", "Timeline"}: the columns left to right.
struct ServerReply {
    ClientRequest request;
    std::vector<Summary> timeline;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Request", self.request)("Timeline", self.timeline);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE
};

// Fills reply from the request and the stored columns: copied when the
// widths agree or the original is asked for, else stretched by repeating
// the nearest earlier column or shrunk by adding neighbouring columns; then,
// unless the original is kept, each column normalised to sum 1 and, for
// region activity, entries of less than half a pixel at the requested
// height dropped. std::out_of_range for no stored columns or a width of 0.
void computeThumbnailReply(const ClientRequest& request, const std::vector<Summary>& stored, ServerReply& reply);

} // namespace Ctp::Thumbnail
