// Menu entries whose clicks land on the undo stack: flags and exclusive
// choices, through an explicit stack, through the trace of the display
// around the menu, or at once when neither exists.

#include "DisplayTestSupport.h"

#include "display/shared/MenuHelpers.h"

#include "src/shared/trace/TraceTestSupport.h"
#include "support/MessageLog.h"

#include <QMenu>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <utility>

using displaytest::DisplayView;
using displaytest::RecordingDisplay;

namespace {

enum class Shade { Light, Dark, Auto };

class MenuHelpersTest : public ::testing::Test {
protected:
    tracetest::TraceWorld world;
    QUndoStack stack;
    std::shared_ptr<TraceDb> trace = world.open(tracetest::cannedContext(1e-6, 0.0, 1000.0), &stack);
    DisplayView view { trace.get() };
    RecordingDisplay* display = view.add(std::make_unique<RecordingDisplay>(QStringLiteral("Call Tree")));
};

QStringList texts(const QMenu& menu)
{
    QStringList list;
    for (const QAction* action : menu.actions())
        list << action->text();
    return list;
}

TEST_F(MenuHelpersTest, FlagEntryUndoesThroughTheDisplaysTrace)
{
    QMenu menu(QStringLiteral("Show Caption"), display->widget());
    std::vector<bool> applied;
    QAction* action = addUndoableFlagAction(
        &menu, QStringLiteral("Caption"), false, [&applied](bool state) { applied.push_back(state); });
    EXPECT_TRUE(action->isCheckable());
    EXPECT_FALSE(action->isChecked());

    action->trigger();
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.text(0), QStringLiteral("Show Caption in Call Tree"));
    const auto* command = dynamic_cast<const UndoCommand*>(stack.command(0));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->undoValues().value(menuhelpers::FlagValueKey), QVariant(false));
    EXPECT_EQ(command->redoValues().value(menuhelpers::FlagValueKey), QVariant(true));
    stack.undo();
    stack.redo();
    EXPECT_EQ(applied, (std::vector<bool> { true, false, true }));
}

TEST_F(MenuHelpersTest, ExclusiveEntriesAreSortedNaturallyAndUndoable)
{
    QMenu menu(QStringLiteral("Set Process"), display->widget());
    QString current = QStringLiteral("rank 2");
    std::vector<QString> applied;
    const std::vector<QString> values { QStringLiteral("rank 10"), QStringLiteral("rank 2"), QStringLiteral("rank 1"),
        QStringLiteral("rank 2") };
    const auto actions = addUndoableExclusiveActions<QString, QString>(
        &menu, values, [&current] { return current; },
        [&](const QString& value) {
            applied.push_back(value);
            current = value;
        },
        true, [](const QString& value) { return value; });

    EXPECT_EQ(texts(menu),
        (QStringList {
            QStringLiteral("rank 1"), QStringLiteral("rank 2"), QStringLiteral("rank 2"), QStringLiteral("rank 10") }));
    ASSERT_EQ(actions.size(), 3U);
    // The first entry of a repeated value is the one in the map.
    EXPECT_EQ(actions.at(QStringLiteral("rank 2")), menu.actions().at(1));
    EXPECT_EQ(actions.at(QStringLiteral("rank 2"))->actionGroup()->checkedAction()->text(), QStringLiteral("rank 2"));
    EXPECT_EQ(actions.at(QStringLiteral("rank 10"))->data(), QVariant(QStringLiteral("rank 10")));

    actions.at(QStringLiteral("rank 10"))->trigger();
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.text(0), QStringLiteral("Set Process in Call Tree"));
    EXPECT_EQ(actions.at(QStringLiteral("rank 10"))->isChecked(), true);
    EXPECT_EQ(
        actions.at(QStringLiteral("rank 10"))->actionGroup()->checkedAction(), actions.at(QStringLiteral("rank 10")));
    stack.undo();
    EXPECT_EQ(applied, (std::vector<QString> { QStringLiteral("rank 10"), QStringLiteral("rank 2") }));

    // Choosing the current value again stores nothing through the trace.
    stack.clear();
    actions.at(QStringLiteral("rank 2"))->trigger();
    EXPECT_EQ(stack.count(), 0);
}

TEST_F(MenuHelpersTest, AnExplicitStackTakesEvenUnchangedChoices)
{
    QUndoStack own;
    QMenu menu(QStringLiteral("Shade"));
    Shade current = Shade::Dark;
    std::vector<Shade> applied;
    const auto actions = addUndoableExclusiveActions<Shade, Shade>(
        &menu, { Shade::Light, Shade::Dark, Shade::Auto }, [&current] { return current; },
        [&applied](Shade shade) { applied.push_back(shade); }, false,
        [](Shade shade) { return QString::number(static_cast<int>(shade)); }, &own);
    actions.at(Shade::Dark)->trigger();
    actions.at(Shade::Auto)->trigger();
    ASSERT_EQ(own.count(), 2);
    EXPECT_EQ(own.text(1), QStringLiteral("Shade"));
    own.undo();
    EXPECT_EQ(applied, (std::vector<Shade> { Shade::Dark, Shade::Auto, Shade::Dark }));
}

TEST_F(MenuHelpersTest, PairChoicesTravelThroughTheCommands)
{
    using Choice = std::pair<Shade, QString>;
    QMenu menu(QStringLiteral("Metric"), display->widget());
    Choice current { Shade::Light, QStringLiteral("time") };
    std::vector<Choice> applied;
    const auto actions = addUndoableExclusiveActions<Choice, Choice>(
        &menu, { current, { Shade::Dark, QStringLiteral("count") } }, [&current] { return current; },
        [&applied](const Choice& choice) { applied.push_back(choice); }, false,
        [](const Choice& choice) { return choice.second; });
    actions.at({ Shade::Dark, QStringLiteral("count") })->trigger();
    stack.undo();
    EXPECT_EQ(applied, (std::vector<Choice> { { Shade::Dark, QStringLiteral("count") }, current }));
}

TEST_F(MenuHelpersTest, WithoutStackOrTraceEntriesActAtOnce)
{
    RecordingDisplay unbound;
    QMenu flags(QStringLiteral("Flags"), unbound.widget());
    std::vector<bool> applied;
    testsupport::MessageLog log;
    QAction* action = addUndoableFlagAction(
        &flags, QStringLiteral("Caption"), true, [&applied](bool on) { applied.push_back(on); });
    EXPECT_FALSE(log.lines().filter(QStringLiteral("Could not make the menu action undoable!")).isEmpty());
    action->trigger();
    EXPECT_EQ(applied, (std::vector<bool> { false }));
    EXPECT_EQ(stack.count(), 0);

    QMenu choices(QStringLiteral("Choices"));
    int chosen = -1;
    const auto actions = addUndoableExclusiveActions<int, int>(
        &choices, { 1, 2 }, [] { return 1; }, [&chosen](int value) { chosen = value; }, false,
        [](int value) { return QString::number(value); });
    actions.at(2)->trigger();
    EXPECT_EQ(chosen, 2);
    EXPECT_EQ(stack.count(), 0);
}

} // namespace
