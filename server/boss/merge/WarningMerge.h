#pragma once

// Load warnings of several workers: merging two entries of one warning,
// merging two workers' tables, and folding a table into the one entry per
// warning type that the client is shown.

#include "serialization/OpenTraceMessages.h"
#include "serialization/WarningTable.h"

#include <cstdint>
#include <map>

namespace Boss::Merge {

// Warning type to all its texts folded into one entry.
using FoldedWarnings = std::map<std::int32_t, WarningEntry>;

// Adds source to target: counts summed, the larger detail limit kept, the
// source's details moved in (those target holds already stay in source),
// then only the limit's earliest details kept.
void merge(WarningEntry& target, WarningEntry& source);

// The load-events form: per type and text, an entry new to target is
// taken over and two entries of one text are merged as above (counts
// summed). source is not used afterwards.
void mergeWarnings(WarningTable& target, WarningTable&& source);

// The read-context form: per type and text, an entry new to target is
// taken over and for a text on both sides target's entry stays unchanged.
// Every worker reads the same definitions, so the same definition
// warning reaches the boss from each of them and is counted once.
void keepWarnings(WarningTable& target, WarningTable&& source);

// One entry per warning type, its texts merged into an entry that starts
// with a limit of 10000 details. The table is left empty.
FoldedWarnings foldWarnings(WarningTable&& table);

// The client's form of folded warnings: per type its count and details.
std::map<std::int32_t, Ctp::OpenTrace::WarningSummary> summarize(FoldedWarnings&& folded);

} // namespace Boss::Merge
