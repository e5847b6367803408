// The message and collective filters of older settings: stored id sets and
// the stored tag expression turned into one filter of rules per kind, made
// active for the trace whose selection is evaluated first, and blobs that
// cannot be read skipped.

#include "settings/CollectiveFilterSettings.h"
#include "settings/MessageFilterSettings.h"

#include "CommunicationTrace.h"
#include "FilterKindChecks.h"
#include "support/StreamedIds.h"

#include <QDataStream>
#include <QHashSeed>
#include <QIODevice>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using namespace communicationtrace;
using selectiontext::describe;
using testsupport::streamedIds;

// The stored tag filter: tags that are not used, then the expression.
QByteArray storedTags(const QList<qint32>& tags, const QVariant& expression)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << tags << expression;
    return bytes;
}

struct LegacyRow {
    std::string name;
    QVariantHash legacy;
    QVariantList rules;
};

TEST(LegacyMessageFilters, StoredSetsBecomeRules)
{
    const QVariantList nestedList { QVariantList { QVariantList { 1 } } };
    const std::vector<LegacyRow> rows {
        { "communicators", { { "communicators", streamedIds({ 20, 22 }) } },
            { rule(
                403, 9, QVariantHash { { "MPI_COMM_WORLD", World }, { "comm even", Even }, { "comm odd", Odd } }) } },
        { "one name, the larger id", { { "communicators", streamedIds({ SelfA, SelfB }) } },
            { rule(403, 9, QVariantHash { { "self", SelfB } }) } },
        { "an id the trace lacks is named by its number", { { "communicators", streamedIds({ 17, 17 }) } },
            { rule(403, 9, QVariantHash { { "17", 17 } }) } },
        { "every id: only the trace's communicators are named",
            { { "communicators", streamedIds({ INT_MIN, INT_MAX }) } },
            { rule(403, 9,
                QVariantHash { { "MPI_COMM_WORLD", World }, { "comm even", Even }, { "comm odd", Odd },
                    { "shmem team", Team }, { "self", SelfB } }) } },
        { "types", { { "types", streamedIds({ 0, 1 }) } },
            { rule(401, 9, QVariantHash { { "send", 0 }, { "isend", 1 } }) } },
        { "tags", { { "tags", storedTags({ 1, 2, 3 }, "!5") } }, { rule(402, 12, "!5") } },
        { "tags, a number", { { "tags", storedTags({}, 7) } }, { rule(402, 12, 7) } },
        { "tags, no expression", { { "tags", storedTags({ 1 }, QVariant()) } }, { rule(402, 12, QVariant()) } },
        { "tags cut short", { { "tags", storedTags({ 1, 2 }, "!5").left(10) } }, { rule(402, 12, QVariant()) } },
        { "tags claiming a huge list", { { "tags", QByteArray::fromHex("fffffff0") + storedTags({}, "x") } },
            { rule(402, 12, QVariant()) } },
        { "tags, a nested list is not read", { { "tags", storedTags({}, nestedList) } },
            { rule(402, 12, QVariant()) } },
        { "in rule order",
            { { "types", streamedIds({ 2, 2 }) }, { "tags", storedTags({}, "3") },
                { "communicators", streamedIds({ Team, Team }) } },
            { rule(403, 9, QVariantHash { { "shmem team", Team } }), rule(402, 12, "3"),
                rule(401, 9, QVariantHash { { "put", 2 } }) } },
        { "broken and empty sets are skipped",
            { { "communicators", streamedIds({ 22, 20 }) }, { "types", streamedIds({}) },
                { "tags", storedTags({}, "1") } },
            { rule(402, 12, "1") } },
    };
    for (const LegacyRow& row : rows)
        filterkindchecks::expectConverted<MessageFilterSettings>(context(), row.legacy, row.rules, row.name);
}

TEST(LegacyCollectiveFilters, StoredSetsBecomeRules)
{
    const std::vector<LegacyRow> rows {
        { "communicators", { { "communicators", streamedIds({ Even, Even }) } },
            { rule(101, 9, QVariantHash { { "comm even", Even } }) } },
        // The operation types were kept under "tags".
        { "operation types", { { "tags", streamedIds({ 0, 1, 9, 9 }) } },
            { rule(102, 9, QVariantHash { { "MPI_Barrier", 0 }, { "MPI_Bcast", 1 }, { "9", 9 } }) } },
        { "in rule order",
            { { "tags", streamedIds({ 3, 3 }) }, { "communicators", streamedIds({ SelfA, SelfA }) },
                { "types", streamedIds({ 0, 0 }) } },
            { rule(101, 9, QVariantHash { { "self", SelfA } }),
                rule(102, 9, QVariantHash { { "shmem_barrier", 3 } }) } },
    };
    for (const LegacyRow& row : rows)
        filterkindchecks::expectConverted<CollectiveFilterSettings>(context(), row.legacy, row.rules, row.name);
}

template <typename Settings> void expectNothingConverted(const QVariant& legacy, const std::string& name)
{
    const ContextData c = context();
    Settings settings;
    settings.appendFilter(c.traceId, filterOf(0, {}));
    settings.appendFilter(c.traceId, filterOf(0, {}));
    settings.setActiveFilter(c.traceId, 0);
    settings.restoreState({ { "selection", legacy } });
    settings.setModified(false);
    QSignalSpy changed(&settings, &BaseSettings::change);
    settings.restoreSelection(c);
    EXPECT_EQ(settings.filterCount(c.traceId), 2) << name;
    EXPECT_EQ(settings.activeFilter(c.traceId), 0) << name;
    EXPECT_EQ(changed.count(), 0) << name;
    EXPECT_FALSE(settings.isModified()) << name;
    EXPECT_FALSE(settings.oldSelection().isValid()) << name;
}

TEST(LegacyCommunicationFilters, NothingReadableAddsNoFilter)
{
    const std::vector<std::pair<std::string, QVariant>> values {
        { "no map", QVariant(7) },
        { "empty sets", QVariantHash { { "communicators", streamedIds({}) }, { "types", streamedIds({}) } } },
        { "sets that are no range lists", QVariantHash { { "communicators", streamedIds({ 1, 2, 3 }) } } },
        { "values that are no bytes", QVariantHash { { "communicators", QVariantList { 20 } } } },
        { "keys of another kind", QVariantHash { { "handles", streamedIds({ 1, 1 }) } } },
    };
    for (const auto& [name, legacy] : values) {
        expectNothingConverted<MessageFilterSettings>(legacy, name);
        expectNothingConverted<CollectiveFilterSettings>(legacy, name);
    }
    // Message types are no collective key.
    expectNothingConverted<CollectiveFilterSettings>(QVariantHash { { "types", streamedIds({ 0, 0 }) } }, "types");
}

TEST(LegacyCommunicationFilters, ConvertedFilterIsEvaluatedAtOnce)
{
    const ContextData c = context();
    MessageFilterSettings messages;
    messages.restoreState(
        { { "selection", QVariantHash { { "types", streamedIds({ 1, 1 }) }, { "tags", storedTags({}, "!0-2") } } } });
    EXPECT_EQ(describe(messages.restoreSelection(c).typeFilter), describe(std::optional(ids({ 1 }))));
    EXPECT_EQ(describe(messages.messageSelection(c.traceId).tagFilter), describe(std::optional(ids({ 0, 1, 2 }))));

    CollectiveFilterSettings collectives;
    collectives.restoreState({ { "selection", QVariantHash { { "communicators", streamedIds({ 20, 21 }) } } } });
    EXPECT_EQ(describe(collectives.restoreSelection(c).communicatorFilter), describe(std::optional(ids({ 20, 21 }))));
    EXPECT_EQ(collectives.activeFilter(c.traceId), 0);
}

TEST(LegacyCommunicationFilters, SameFilterInEveryRun)
{
    const QVariantHash legacy { { "communicators", streamedIds({ 0, 30 }) }, { "types", streamedIds({ 0, 2 }) },
        { "tags", storedTags({ 4 }, "!4") } };
    std::vector<QVariantHash> converted;
    for (int run = 0; run < 4; ++run) {
        QHashSeed::resetRandomGlobalSeed();
        const ContextData c = context();
        MessageFilterSettings settings;
        settings.restoreState({ { "selection", legacy } });
        settings.restoreSelection(c);
        converted.push_back(settings.filter(c.traceId, 0));
    }
    for (const QVariantHash& filter : converted)
        EXPECT_EQ(filter, converted.front());
    EXPECT_EQ(converted.front().value("rules").toList().size(), 3);
}

} // namespace
