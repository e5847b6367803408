// Function names: the one place where a display gets a function's name,
// renames that signal only real changes, refusals for a missing or foreign
// context, and the stored renames following the functions by key name
// through saveState/restoreState and the settings file into another trace.

#include "settings/StateNameSettings.h"

#include "query/context/ContextData.h"
#include "support/MessageLog.h"
#include "support/SettingsCategoryChecks.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using testsupport::MessageLog;

enum : std::int32_t { mainFunction = 1, solve = 2, solveCopy = 3, helper = 4, undefined = 77 };

// Two functions share a mangled name, as inlined copies do.
ContextData makeContext(std::int32_t idOffset = 0)
{
    ContextData context;
    const auto addState = [&](std::int32_t id, const char* name, const char* mangledName) {
        ContextData::State state;
        state.name = name;
        state.mangledName = mangledName;
        context.states.insert(id + idOffset, state);
    };
    addState(mainFunction, "main", "");
    addState(solve, "solve<double>", "_Z5solveIdEvv");
    addState(solveCopy, "solve<double> [clone]", "_Z5solveIdEvv");
    addState(helper, "helper", "_Z6helperv");
    return context;
}

struct Spies {
    explicit Spies(StateNameSettings& settings)
        : changes(&settings, &BaseSettings::change)
        , names(&settings, &StateNameSettings::stateNamesChanged)
    {
    }
    QSignalSpy changes;
    QSignalSpy names;
};

TEST(StateNameSettings, DescribesItself)
{
    const StateNameSettings settings;
    EXPECT_EQ(settings.title(), "Function Names");
    EXPECT_EQ(settings.storageName(), "StateNames");
    EXPECT_EQ(settings.category(), 3);
    const QVariantHash expected { { "stateNames", QVariantList() } };
    EXPECT_EQ(settings.defaultState(), expected);
    EXPECT_EQ(settings.saveState(), expected);
    EXPECT_EQ(StateNameSettings::keyName(makeContext(), mainFunction), "main");
    EXPECT_EQ(StateNameSettings::keyName(makeContext(), solve), "_Z5solveIdEvv");
}

TEST(StateNameSettings, StateNameAppliesRenamesOfItsOwnContextOnly)
{
    const ContextData context = makeContext();
    const ContextData foreign = makeContext();
    StateNameSettings settings;
    settings.setContext(&context);
    settings.setStateName(context, solve, "solve", true);

    struct Row {
        const ContextData* context;
        std::int32_t state;
        QString expected;
    };
    const std::vector<Row> rows {
        { &context, solve, "solve" },
        { &context, solveCopy, "solve<double> [clone]" },
        { &context, undefined, QString() },
        { &foreign, solve, "solve<double>" },
    };
    for (const Row& row : rows)
        EXPECT_EQ(settings.stateName(*row.context, row.state), row.expected) << row.state;
    EXPECT_TRUE(settings.stateName(context, undefined).isNull());
}

TEST(StateNameSettings, RenamesSignalOnlyChanges)
{
    const ContextData context = makeContext();
    StateNameSettings settings;
    settings.setContext(&context);
    Spies spies(settings);

    settings.setStateName(context, helper, "aid", true);
    settings.setStateName(context, helper, "aid", true);
    EXPECT_EQ(spies.changes.count(), 1);
    EXPECT_EQ(spies.names.count(), 1);
    EXPECT_TRUE(settings.isModified());
    EXPECT_EQ(settings.stateNames().value(helper), (StateNameSettings::StateName { "_Z6helperv", "aid" }));

    settings.setStateName(context, helper, "assist", false);
    EXPECT_EQ(settings.stateName(context, helper), "assist");
    EXPECT_EQ(spies.changes.count(), 2);
    EXPECT_EQ(spies.names.count(), 1);

    // The function's own name again removes the rename.
    settings.setStateName(context, helper, "helper", true);
    EXPECT_TRUE(settings.stateNames().isEmpty());
    EXPECT_EQ(settings.saveState().value("stateNames"), QVariant(QVariantList()));

    // A first rename to the function's own name is kept as asked.
    settings.setStateName(context, mainFunction, "main", true);
    EXPECT_EQ(settings.stateNames().size(), 1);
    EXPECT_EQ(spies.changes.count(), 4);
}

TEST(StateNameSettings, RefusesWithoutOrOutsideItsContext)
{
    const ContextData context = makeContext();
    const ContextData foreign = makeContext();
    struct Row {
        const char* what;
        const ContextData* own;
        const ContextData* given;
        std::int32_t state;
        int messages;
    };
    const std::vector<Row> rows {
        { "no context yet", nullptr, &context, solve, 0 },
        { "foreign context", &context, &foreign, solve, 1 },
        { "unknown function", &context, &context, undefined, 1 },
    };
    for (const Row& row : rows) {
        StateNameSettings settings;
        settings.setContext(row.own);
        Spies spies(settings);
        MessageLog log({ QtDebugMsg });
        settings.setStateName(*row.given, row.state, "renamed", true);
        EXPECT_EQ(log.lines().size(), row.messages) << row.what;
        EXPECT_TRUE(settings.stateNames().isEmpty()) << row.what;
        EXPECT_EQ(spies.changes.count() + spies.names.count(), 0) << row.what;
    }

    StateNameSettings unset;
    MessageLog log({ QtDebugMsg });
    unset.restoreState({ { "stateNames", QVariantList { QVariantList { 2, QVariantList { "main", "x" } } } } });
    EXPECT_EQ(log.lines(), QStringList { "Cannot restore state name settings because of missing context!" });
    EXPECT_TRUE(unset.stateNames().isEmpty());
}

// Saved with one trace and restored with another whose ids differ: every
// function with the stored key name takes the rename.
TEST(StateNameSettings, RenamesFollowKeyNamesIntoAnotherTrace)
{
    const ContextData first = makeContext();
    StateNameSettings saved;
    saved.setContext(&first);
    saved.setStateName(first, solve, "solve", true);
    saved.setStateName(first, mainFunction, "entry", true);

    const std::vector<std::pair<const char*, QVariantHash>> states {
        { "saveState", saved.saveState() },
        { "settings file", testsupport::throughSettingsFile(saved) },
    };
    for (const auto& [path, state] : states) {
        const ContextData second = makeContext(100);
        StateNameSettings restored;
        restored.setContext(&second);
        restored.setModified(true);
        Spies spies(restored);
        restored.restoreState(state);
        EXPECT_EQ(restored.stateName(second, solve + 100), "solve") << path;
        EXPECT_EQ(restored.stateName(second, solveCopy + 100), "solve") << path;
        EXPECT_EQ(restored.stateName(second, mainFunction + 100), "entry") << path;
        EXPECT_EQ(restored.stateName(second, helper + 100), "helper") << path;
        EXPECT_EQ(spies.names.count(), 1) << path;
        EXPECT_EQ(spies.changes.count(), 1) << path;
        EXPECT_FALSE(restored.isModified()) << path;
    }
}

TEST(StateNameSettings, RestoringTheSameStateChangesNothing)
{
    const ContextData context = makeContext();
    StateNameSettings settings;
    settings.setContext(&context);
    settings.setStateName(context, helper, "aid", false);
    Spies spies(settings);
    settings.restoreState(settings.saveState());
    EXPECT_EQ(spies.changes.count() + spies.names.count(), 0);
    EXPECT_TRUE(settings.isModified());

    settings.clear();
    EXPECT_TRUE(settings.stateNames().isEmpty());
    EXPECT_EQ(spies.changes.count() + spies.names.count(), 0);
}

// Malformed stored renames read as empty ones after one message; the rest
// of the list still counts.
TEST(StateNameSettings, MalformedStoredRenames)
{
    const QVariant entry = QVariantList { 4, QVariantList { "_Z6helperv", "aid" } };
    struct Row {
        const char* what;
        QVariant stored;
        QHash<std::int32_t, QString> expected;
        QString message;
    };
    const std::vector<Row> rows {
        { "not a list", 5, {}, "Can't convert QVariant to the requested type!" },
        { "three values", QVariantList { QVariantList { 1, 2, 3 }, entry }, { { helper, "aid" } },
            "Expected deserialized list with two values for pair!" },
        // The id only picks the first of equal ids; the key name matches.
        { "id not a number", QVariantList { QVariantList { "x", QVariantList { "main", "entry" } }, entry },
            { { mainFunction, "entry" }, { helper, "aid" } }, "Can't convert QVariant to the requested type!" },
        { "names not a pair", QVariantList { QVariantList { 1, "main" }, entry }, { { helper, "aid" } },
            "Can't convert QVariant to the requested type!" },
        { "first of one id wins",
            QVariantList { QVariantList { 4, QVariantList { "main", "first" } }, entry,
                QVariantList { 9, QVariantList { "unknown", "dropped" } } },
            { { mainFunction, "first" } }, QString() },
    };
    for (const Row& row : rows) {
        const ContextData context = makeContext();
        StateNameSettings settings;
        settings.setContext(&context);
        MessageLog log({ QtInfoMsg });
        settings.restoreState({ { "stateNames", row.stored } });
        QHash<std::int32_t, QString> names;
        for (auto it = settings.stateNames().cbegin(); it != settings.stateNames().cend(); ++it)
            names.insert(it.key(), it->name);
        EXPECT_EQ(names, row.expected) << row.what;
        ASSERT_EQ(log.lines().size(), row.message.isEmpty() ? 0 : 1) << row.what;
        if (!row.message.isEmpty()) {
            EXPECT_TRUE(log.lines().front().startsWith(row.message)) << row.what;
        }
    }

    // A three-value element renames the functions without a key name.
    ContextData unnamed = makeContext();
    unnamed.states.insert(50, {});
    StateNameSettings settings;
    settings.setContext(&unnamed);
    MessageLog log({ QtInfoMsg });
    settings.restoreState({ { "stateNames", QVariantList { QVariantList { 1, 2, 3 } } } });
    EXPECT_EQ(settings.stateNames().keys(), QList<std::int32_t> { 50 });
}

// The preferences page edits a copy and copies it back with the signals
// blocked, then tells the displays.
TEST(StateNameSettings, NotifyAfterACopyWithBlockedSignals)
{
    const ContextData context = makeContext();
    StateNameSettings settings;
    settings.setContext(&context);
    StateNameSettings copy;
    copy.setContext(&context);
    copy.restoreState(settings.saveState());
    copy.setStateName(context, helper, "aid", true);

    Spies spies(settings);
    settings.blockSignals(true);
    settings.restoreState(copy.saveState());
    settings.blockSignals(false);
    EXPECT_EQ(settings.stateName(context, helper), "aid");
    settings.notifyStateNamesChanged();
    EXPECT_EQ(spies.names.count(), 1);
    EXPECT_EQ(spies.changes.count(), 0);

    settings.setStateName(context, helper, "assist", false);
    settings.notifyStateNamesChanged();
    EXPECT_EQ(spies.names.count(), 2);
    EXPECT_EQ(spies.changes.count(), 2);
}

} // namespace
