#include "boss/merge/WarningMerge.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace Boss::Merge {

namespace {

constexpr std::uint64_t foldedDetailLimit = 10000;

} // namespace

void merge(WarningEntry& target, WarningEntry& source)
{
    target.count += source.count;
    target.maxDetails = std::max(target.maxDetails, source.maxDetails);
    target.details.merge(source.details);
    if (target.details.size() > target.maxDetails)
        target.details.erase(
            std::next(target.details.begin(), static_cast<std::ptrdiff_t>(target.maxDetails)), target.details.end());
}

void mergeWarnings(WarningTable& target, WarningTable&& source)
{
    for (auto& [type, texts] : source) {
        WarningTable::Texts& into = target[type];
        for (auto& [text, entry] : texts) {
            const auto [kept, inserted] = into.try_emplace(text, std::move(entry));
            if (!inserted)
                merge(kept->second, entry);
        }
    }
    source.clear();
}

void keepWarnings(WarningTable& target, WarningTable&& source)
{
    for (auto& [type, texts] : source) {
        const auto into = target.find(type);
        if (into == target.end())
            target.emplace(type, std::move(texts));
        else
            into->second.merge(texts);
    }
    source.clear();
}

FoldedWarnings foldWarnings(WarningTable&& table)
{
    FoldedWarnings folded;
    for (auto& [type, texts] : table) {
        WarningEntry accumulated;
        accumulated.maxDetails = foldedDetailLimit;
        while (!texts.empty()) {
            auto node = texts.extract(texts.begin());
            merge(accumulated, node.mapped());
        }
        folded.emplace(type, std::move(accumulated));
    }
    table.clear();
    return folded;
}

std::map<std::int32_t, Ctp::OpenTrace::WarningSummary> summarize(FoldedWarnings&& folded)
{
    std::map<std::int32_t, Ctp::OpenTrace::WarningSummary> summaries;
    for (auto& [type, entry] : folded) {
        Ctp::OpenTrace::WarningSummary& summary = summaries[type];
        summary.count = entry.count;
        summary.details = std::move(entry.details);
    }
    folded.clear();
    return summaries;
}

} // namespace Boss::Merge
