#pragma once

#include "serialization/OpenTraceMessages.h"

#include <QMap>
#include <QString>

#include <cstdint>
#include <map>

// Open-trace warning counts keyed by their display text; codes that share a
// text do not add up, the highest code wins.
QMap<QString, std::uint64_t> openTraceWarningsByText(const std::map<std::int32_t, std::uint64_t>& counts);
QMap<QString, std::uint64_t> openTraceWarningsByText(
    const std::map<std::int32_t, Ctp::OpenTrace::WarningSummary>& warnings);
