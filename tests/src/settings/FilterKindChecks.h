#pragma once

// Checks shared by the tests of the filter kinds whose active filter gives
// a selection (I/O, messages, collective operations).

#include "query/context/ContextData.h"
#include "settings/BaseSettings.h"

#include <QHashSeed>
#include <QSignalSpy>
#include <QVariantHash>
#include <QVariantList>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace filterkindchecks {

// The legacy value, restored behind one existing filter, becomes the
// trace's second filter with these rules at the first evaluation, which
// makes it active and marks the settings changed; once only.
template <typename Settings>
void expectConverted(const ContextData& c, const QVariant& legacy, const QVariantList& rules, const std::string& name)
{
    Settings settings;
    settings.appendFilter(c.traceId, { { "description", "f" }, { "type", 0 }, { "rules", QVariantList {} } });
    settings.restoreState({ { "selection", legacy } });
    settings.setModified(false);
    QSignalSpy changed(&settings, &BaseSettings::change);
    settings.restoreSelection(c);
    ASSERT_EQ(settings.filterCount(c.traceId), 2) << name;
    const QVariantHash converted = settings.filter(c.traceId, 1);
    EXPECT_EQ(converted.value("description"), "Converted Legacy Filter") << name;
    EXPECT_EQ(converted.value("type"), 0) << name;
    EXPECT_EQ(converted.value("rules").toList(), rules) << name;
    EXPECT_EQ(settings.activeFilter(c.traceId), 1) << name;
    EXPECT_TRUE(settings.isModified()) << name;
    EXPECT_GE(changed.count(), 1) << name;
    EXPECT_FALSE(settings.oldSelection().isValid()) << name;
    settings.restoreSelection(c);
    EXPECT_EQ(settings.filterCount(c.traceId), 2) << name;
}

// The definitions and rule data are hashes; a fresh seed reorders them.
// Over runs with fresh seeds and a fresh context each, each of the two
// filters is made active and evaluated, and the first one cleaned: every
// run must give the same. Returns the two selections, described.
template <typename Settings, typename MakeContext, typename Describe>
std::pair<std::string, std::string> sameSelectionsInEveryRun(
    MakeContext makeContext, const QVariantHash& first, const QVariantHash& second, Describe describe)
{
    std::vector<std::pair<std::string, std::string>> selections;
    std::vector<QVariant> cleaned;
    for (int run = 0; run < 4; ++run) {
        QHashSeed::resetRandomGlobalSeed();
        const ContextData c = makeContext();
        Settings settings;
        settings.appendFilter(c.traceId, first);
        settings.appendFilter(c.traceId, second);
        settings.setActiveFilter(c.traceId, 0);
        const std::string firstSelection = describe(settings.restoreSelection(c));
        settings.setActiveFilter(c.traceId, 1);
        selections.emplace_back(firstSelection, describe(settings.restoreSelection(c)));
        cleaned.push_back(settings.sanitizeFilter(c, first));
    }
    for (std::size_t run = 1; run < selections.size(); ++run) {
        EXPECT_EQ(selections[run], selections.front()) << "run " << run;
        EXPECT_EQ(cleaned[run], cleaned.front()) << "run " << run;
    }
    return selections.front();
}

} // namespace filterkindchecks
