#include "query/context/OpenTraceWarnings.h"

#include "query/WarningTypeText.h"

QMap<QString, std::uint64_t> openTraceWarningsByText(const std::map<std::int32_t, std::uint64_t>& counts)
{
    QMap<QString, std::uint64_t> byText;
    for (const auto& [code, count] : counts)
        byText.insert(warningTypeText(code), count);
    return byText;
}

QMap<QString, std::uint64_t> openTraceWarningsByText(
    const std::map<std::int32_t, Ctp::OpenTrace::WarningSummary>& warnings)
{
    std::map<std::int32_t, std::uint64_t> counts;
    for (const auto& [code, summary] : warnings)
        counts.emplace(code, summary.count);
    return openTraceWarningsByText(counts);
}
