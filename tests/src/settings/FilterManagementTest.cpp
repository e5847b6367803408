// The filter table operations that the filter manager and the settings
// loader use: look-ups that never create a record, append, replace and
// remove with the modified flag and the change signal before the table
// changes, the active filter kept active when one in front of it goes, the
// manager's activation, and the cleaning of stored filters.

#include "settings/FunctionFilterSettings.h"
#include "settings/ProcessFilterSettings.h"

#include "query/context/ContextData.h"
#include "support/MessageLog.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using testsupport::MessageLog;

QVariantHash named(const QString& description)
{
    return { { "description", description }, { "type", 0 }, { "rules", QVariantList() } };
}

QStringList descriptions(const FilterSettings& settings, const QString& traceId)
{
    QStringList names;
    for (int i = 0; i < settings.filterCount(traceId); ++i)
        names.append(settings.filter(traceId, i).value("description").toString());
    return names;
}

// A trace "t" with the filters f0 ... f(count - 1), the given one active.
void fill(FilterSettings& settings, int count, int active)
{
    for (int i = 0; i < count; ++i)
        settings.appendFilter("t", named(QString("f%1").arg(i)));
    if (count > 0)
        settings.setActiveFilter("t", active);
    settings.setModified(false);
}

TEST(FilterManagement, LookupsNeverCreateARecord)
{
    ProcessFilterSettings settings;
    EXPECT_EQ(settings.filterCount("t"), 0);
    EXPECT_EQ(settings.activeFilter("t"), -1);
    EXPECT_TRUE(settings.filter("t", 0).isEmpty());
    EXPECT_TRUE(settings.saveState().isEmpty());

    fill(settings, 2, 1);
    EXPECT_TRUE(settings.filter("t", 2).isEmpty());
    EXPECT_TRUE(settings.filter("t", -1).isEmpty());
    EXPECT_EQ(settings.filter("t", 1), named("f1"));
}

TEST(FilterManagement, ChangesSignalBeforeTheTableChanges)
{
    ProcessFilterSettings settings;
    fill(settings, 2, 0);
    std::vector<QStringList> seen;
    QObject::connect(&settings, &BaseSettings::change, [&] {
        EXPECT_TRUE(settings.isModified());
        seen.push_back(descriptions(settings, "t"));
    });
    settings.appendFilter("t", named("new"));
    settings.replaceFilter("t", 0, named("first"));
    settings.removeFilter("t", 1);
    const std::vector<QStringList> expected {
        { "f0", "f1" },
        { "f0", "f1", "new" },
        { "first", "f1", "new" },
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(descriptions(settings, "t"), (QStringList { "first", "new" }));
}

TEST(FilterManagement, ReplaceAppendsAtTheEndAndIgnoresOtherIndices)
{
    struct Row {
        const char* what;
        int count;
        int index;
        QStringList expected;
        int changes;
        bool hasRecord;
    };
    const std::vector<Row> rows {
        { "inside", 2, 1, { "f0", "x" }, 1, true },
        { "at the end", 2, 2, { "f0", "f1", "x" }, 2, true },
        { "past the end", 2, 3, { "f0", "f1" }, 0, true },
        { "negative", 2, -1, { "f0", "f1" }, 0, true },
        { "new trace at 0", 0, 0, { "x" }, 2, true },
        { "new trace past the end", 0, 1, {}, 0, true },
    };
    for (const Row& row : rows) {
        ProcessFilterSettings settings;
        fill(settings, row.count, -1);
        QSignalSpy changes(&settings, &BaseSettings::change);
        settings.replaceFilter("t", row.index, named("x"));
        EXPECT_EQ(descriptions(settings, "t"), row.expected) << row.what;
        EXPECT_EQ(changes.count(), row.changes) << row.what;
        EXPECT_EQ(settings.isModified(), row.changes > 0) << row.what;
        EXPECT_EQ(settings.saveState().contains("t"), row.hasRecord) << row.what;
        EXPECT_EQ(settings.activeFilter("t"), -1) << row.what;
    }
}

TEST(FilterManagement, RemovingKeepsTheActiveFilterActive)
{
    struct Row {
        const char* what;
        int count;
        int active;
        int removed;
        QString stillActive; // empty: none active
        QString message;
    };
    const std::vector<Row> rows {
        { "the active one", 4, 2, 2, {}, {} },
        { "one in front", 4, 2, 0, "f2", {} },
        { "one in front of the last", 4, 3, 0, "f3", {} },
        { "one behind", 4, 1, 3, "f1", {} },
        { "none active", 3, -1, 1, {}, {} },
        { "the manager's None row", 3, 1, -1, "f1", "invalid filterId -1 specified!" },
        { "past the end", 3, 1, 3, "f1", "invalid filterId 3 specified!" },
        { "unknown trace", 0, -1, 0, {}, "no traceDb with that uuid registered yet!" },
    };
    for (const Row& row : rows) {
        ProcessFilterSettings settings;
        if (row.count > 0)
            fill(settings, row.count, row.active);
        QSignalSpy changes(&settings, &BaseSettings::change);
        MessageLog log({ QtDebugMsg });
        settings.removeFilter("t", row.removed);
        const int active = settings.activeFilter("t");
        EXPECT_EQ(
            active < 0 ? QString() : settings.filter("t", active).value("description").toString(), row.stillActive)
            << row.what;
        const bool removed = row.message.isEmpty();
        EXPECT_EQ(settings.filterCount("t"), removed ? row.count - 1 : row.count) << row.what;
        EXPECT_EQ(changes.count(), removed ? 1 : 0) << row.what;
        EXPECT_EQ(log.lines(), removed ? QStringList() : QStringList { row.message }) << row.what;
    }
}

TEST(FilterManagement, RemovingTheLastFilterLeavesAnEmptyRecord)
{
    ProcessFilterSettings settings;
    fill(settings, 1, 0);
    settings.removeFilter("t", 0);
    EXPECT_EQ(settings.saveState(),
        (QVariantHash { { "t", QVariantHash { { "activeFilter", -1 }, { "filters", QVariantList() } } } }));
}

TEST(FilterManagement, ActivationFromTheManagerList)
{
    // The manager lists "None" in row 0 and filter i in row i + 1.
    struct Row {
        int row;
        int active;
    };
    for (const Row& row : std::vector<Row> { { 0, -1 }, { 1, 0 }, { 3, 2 }, { 5, -1 } }) {
        ProcessFilterSettings settings;
        fill(settings, 3, 1);
        QSignalSpy changes(&settings, &BaseSettings::change);
        settings.setActiveFilter("t", row.row - 1);
        EXPECT_EQ(settings.activeFilter("t"), row.active) << row.row;
        EXPECT_EQ(changes.count(), 1);
        EXPECT_TRUE(settings.isModified());
    }
    ProcessFilterSettings fresh;
    fresh.setActiveFilter("new", -1);
    EXPECT_TRUE(fresh.saveState().contains("new"));
}

TEST(FilterManagement, StoredFiltersAreCleaned)
{
    struct Row {
        const char* what;
        QVariant stored;
        QVariant expected;
        int debugMessages;
    };
    const QVariantHash rule { { "ruleType", 501 }, { "ruleTest", 2 }, { "ruleData", "rank" } };
    const std::vector<Row> rows {
        { "complete", QVariantHash { { "description", "mine" }, { "type", 1 }, { "rules", QVariantList { rule } } },
            QVariantHash { { "description", "mine" }, { "type", 1 }, { "rules", QVariantList { rule } } }, 0 },
        { "no description", QVariantHash { { "type", 0 } },
            QVariantHash { { "description", "New Filter" }, { "type", 0 }, { "rules", QVariantList() } }, 0 },
        { "number as description", QVariantHash { { "description", 42 }, { "type", 0 } },
            QVariantHash { { "description", "42" }, { "type", 0 }, { "rules", QVariantList() } }, 0 },
        { "empty description", QVariantHash { { "description", "" }, { "type", 0 } },
            QVariantHash { { "description", "" }, { "type", 0 }, { "rules", QVariantList() } }, 0 },
        { "list as description", QVariantHash { { "description", QVariantList { 1 } }, { "type", 0 } },
            QVariantHash { { "description", "New Filter" }, { "type", 0 }, { "rules", QVariantList() } }, 0 },
        { "no type, extra keys", QVariantHash { { "description", "d" }, { "colour", "red" } },
            QVariantHash { { "description", "d" }, { "type", -1 }, { "rules", QVariantList() } }, 0 },
        { "type as text", QVariantHash { { "description", "d" }, { "type", "and" } },
            QVariantHash { { "description", "d" }, { "type", -1 }, { "rules", QVariantList() } }, 0 },
        { "plain string", QString("just text"), QString("just text"), 0 },
    };
    const ContextData context;
    for (const Row& row : rows) {
        ProcessFilterSettings settings;
        MessageLog log({ QtDebugMsg });
        EXPECT_EQ(settings.sanitizeFilter(context, row.stored), row.expected) << row.what;
        // The process kind cleans its own rules, without a message.
        EXPECT_EQ(log.lines().size(), row.debugMessages) << row.what;
    }
}

TEST(FilterManagement, LoaderAppendsCleanedFiltersToTheContextsTrace)
{
    ContextData context;
    context.traceId = "uuid-1";
    FunctionFilterSettings settings;
    EXPECT_TRUE(settings.loadFilter(context, QVariantHash { { "description", "a" }, { "junk", 1 } }));
    EXPECT_FALSE(settings.loadFilter(context, QString("no filter")));
    EXPECT_EQ(settings.filterCount("uuid-1"), 1);
    EXPECT_EQ(settings.filter("uuid-1", 0),
        (QVariantHash { { "description", "a" }, { "type", -1 }, { "rules", QVariantList() } }));
    EXPECT_EQ(settings.activeFilter("uuid-1"), -1);
}

} // namespace
