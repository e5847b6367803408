// Undo commands: what counts as a change, their texts by the display that
// holds the source widget, what the stack makes them emit, and the push
// that drops commands changing nothing.

#include "TraceTestDisplay.h"

#include "shared/trace/HorizontalZoomChangeUndoCommand.h"
#include "shared/trace/UndoCommand.h"
#include "shared/trace/UndoablePush.h"

#include <gtest/gtest.h>

#include <QUndoStack>
#include <QWidget>

#include <memory>
#include <tuple>
#include <vector>

namespace {

using tracetest::TestDisplay;

struct ValueCase {
    const char* what;
    std::vector<std::tuple<int, QVariant, QVariant>> values;
    bool changes;
};

TEST(UndoCommandValues, ChangesAnythingComparesEachEntry)
{
    const std::vector<ValueCase> cases = {
        { "no entries", {}, false },
        { "one equal entry", { { 1, 5, 5 } }, false },
        { "one different entry", { { 1, 5, 6 } }, true },
        { "equal, then different", { { 1, 5, 5 }, { 3, QString("a"), QString("b") } }, true },
        { "a replaced entry counts as it is last set", { { 1, 5, 6 }, { 1, 6, 6 } }, false },
        { "doubles compare exactly", { { 2, 0.1 + 0.2, 0.3 } }, true },
    };
    for (const ValueCase& c : cases) {
        UndoCommand command;
        for (const auto& [key, undo, redo] : c.values)
            command.setValue(key, undo, redo);
        EXPECT_EQ(command.changesAnything(), c.changes) << c.what;
    }
}

TEST(UndoCommandValues, HorizontalZoomChangesOnlyForADifferentRange)
{
    EXPECT_FALSE(HorizontalZoomChangeUndoCommand({ 1, 2 }, { 1, 2 }).changesAnything());
    EXPECT_TRUE(HorizontalZoomChangeUndoCommand({ 1, 2 }, { 1, 3 }).changesAnything());
    const HorizontalZoomChangeUndoCommand command({ 1, 2 }, { 3, 4 });
    EXPECT_EQ(HorizontalZoomChangeUndoCommand::rangeOf(command.undoValues()), (TimeRange { 1, 2 }));
    EXPECT_EQ(HorizontalZoomChangeUndoCommand::rangeOf(command.redoValues()), (TimeRange { 3, 4 }));
    EXPECT_EQ(command.text(), QStringLiteral("Horizontal Timeline Zoom"));
}

TEST(UndoCommandTexts, TypeNamesAndTheDisplayThatHoldsTheSource)
{
    TestDisplay callTree(QStringLiteral("Call Tree"));
    QWidget inner(callTree.widget());
    QWidget deeper(&inner);
    QWidget outside;

    // The nearest display decides, even with an empty name.
    TestDisplay named(QStringLiteral("Outer"));
    TestDisplay unnamed;
    unnamed.widget()->setParent(named.widget());
    QWidget inUnnamed(unnamed.widget());

    struct TextCase {
        QWidget* source;
        UndoCommand::Type type;
        QString text;
    };
    const std::vector<TextCase> cases = {
        { &deeper, UndoCommand::Sort, "Sort in Call Tree" },
        { callTree.widget(), UndoCommand::Zoom, "Zoom in Call Tree" },
        { nullptr, UndoCommand::Sort, "Sort" },
        { &outside, UndoCommand::Sort, "Sort" },
        { &inUnnamed, UndoCommand::LabelWidth, "Label Width" },
        { &outside, UndoCommand::VerticalZoom, "Vertical Zoom" },
        { &outside, UndoCommand::SetProcess, "Set Process" },
    };
    for (const TextCase& c : cases) {
        UndoCommand command;
        command.setDescription(c.source, c.type);
        EXPECT_EQ(command.text(), c.text);
    }
    unnamed.widget()->setParent(nullptr);
}

QStringList debugMessages;

void recordMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtDebugMsg)
        debugMessages << message;
}

TEST(UndoCommandTexts, UnknownTypeGivesEmptyTextAndOneDebugMessage)
{
    debugMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
    const QString text = toString(static_cast<UndoCommand::Type>(7));
    qInstallMessageHandler(previous);
    EXPECT_TRUE(text.isEmpty());
    ASSERT_EQ(debugMessages.size(), 1);
    EXPECT_EQ(debugMessages.front(), QStringLiteral("Unknown undo command type: 7"));
}

// A receiver of the command's values, as a widget that made the change.
class SortReceiver : public QWidget {
public:
    void apply(UndoValues values) { applied.push_back(values.value(0).toInt()); }
    std::vector<int> applied;
};

TEST(UndoCommandStack, PushRedoesUndoEmitsOldAndNothingMerges)
{
    SortReceiver receiver;
    QUndoStack stack;
    auto first = std::make_unique<UndoCommand>(UndoCommand::Sort, &receiver, &SortReceiver::apply);
    first->setValue(0, 1, 2);
    EXPECT_EQ(first->text(), QStringLiteral("Sort"));
    EXPECT_TRUE(pushUndoableCommand(&stack, std::move(first)));
    auto second = std::make_unique<UndoCommand>(UndoCommand::Sort, &receiver, &SortReceiver::apply);
    second->setValue(0, 2, 3);
    EXPECT_TRUE(pushUndoableCommand(&stack, std::move(second)));
    EXPECT_EQ(stack.count(), 2);

    stack.undo();
    stack.undo();
    stack.redo();
    EXPECT_EQ(receiver.applied, (std::vector<int> { 2, 3, 2, 1, 2 }));
}

TEST(UndoCommandStack, PushDropsWhatChangesNothingAndRunsWithoutAStack)
{
    SortReceiver receiver;
    QUndoStack stack;
    auto same = std::make_unique<UndoCommand>(UndoCommand::Sort, &receiver, &SortReceiver::apply);
    same->setValue(0, 4, 4);
    EXPECT_FALSE(pushUndoableCommand(&stack, std::move(same)));
    EXPECT_FALSE(pushUndoableCommand(
        &stack, std::make_unique<HorizontalZoomChangeUndoCommand>(TimeRange { 0, 1 }, TimeRange { 0, 1 })));
    EXPECT_FALSE(pushUndoableCommand(&stack, nullptr));
    EXPECT_EQ(stack.count(), 0);
    EXPECT_TRUE(receiver.applied.empty());

    auto change = std::make_unique<UndoCommand>(UndoCommand::Sort, &receiver, &SortReceiver::apply);
    change->setValue(0, 4, 5);
    EXPECT_TRUE(pushUndoableCommand(static_cast<QUndoStack*>(nullptr), std::move(change)));
    EXPECT_EQ(receiver.applied, (std::vector<int> { 5 }));
}

TEST(UndoCommandStack, AReceiverGoneFirstIsReachedNoMore)
{
    QUndoStack stack;
    auto receiver = std::make_unique<SortReceiver>();
    auto command = std::make_unique<UndoCommand>(UndoCommand::Sort, receiver.get(), &SortReceiver::apply);
    command->setValue(0, 1, 2);
    pushUndoableCommand(&stack, std::move(command));
    receiver.reset();
    stack.undo();
    stack.redo();
    EXPECT_EQ(stack.index(), 1);
}

} // namespace
