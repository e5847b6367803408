// The custom marker dialog on a trace opened on the internal server (and a
// compared copy of it): creating and editing markers in every trace, the
// ids of new marker kinds, the times taken from the form, the name
// suggestions, Cancel, and the undo step of each change.

#include "display/shared/CreateMarkerDialog.h"

#include "src/display/shared/ServerTraceFixture.h"
#include "support/MessageLog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace {

using Tables = CustomMarkerUndoCommand::Tables;

class CreateMarkerDialogTest : public displaytest::ServerTraceFixture {
protected:
    void SetUp() override
    {
        ServerTraceFixture::SetUp();
        if (HasFatalFailure())
            return;
        trace->impl()->effectiveSettings().general().setTimeMode(TimeMode::Ticks);
        compared = std::make_shared<TraceDb>(*trace, &stack, true);
        compared->impl()->effectiveSettings().general().setTimeMode(TimeMode::Ticks);
        view = std::make_unique<tracetest::TestView>(std::vector<std::shared_ptr<TraceDb>> { trace, compared });
        display = view->addDisplay(QStringLiteral("markers"));
    }

    void TearDown() override
    {
        view.reset();
        compared.reset();
        ServerTraceFixture::TearDown();
    }

    QList<TraceDb*> both() const { return { trace.get(), compared.get() }; }

    static QPushButton* button(CreateMarkerDialog& dialog, QDialogButtonBox::StandardButton which)
    {
        return dialog.findChild<QDialogButtonBox*>()->button(which);
    }

    // A warning named name on the process at index 2 of the box, from 800
    // back to 200 on the span page.
    static void fillSpan(CreateMarkerDialog& dialog, const QString& name, int type = 1)
    {
        dialog.typeBox()->setCurrentIndex(type);
        dialog.nameBox()->setCurrentText(name);
        dialog.processBox()->setCurrentIndex(2);
        dialog.noteField()->setText(QStringLiteral("look here"));
        dialog.timeTabs()->setCurrentWidget(dialog.spanPage());
        dialog.setTimeField(dialog.fromField(), 800);
        dialog.setTimeField(dialog.toField(), 200);
    }

    std::vector<int> heardKinds() const
    {
        std::vector<int> kinds;
        for (const auto& [kind, value] : display->heard) {
            if (kind == CreateMarkerDialog::markerAddedChange || kind == TraceDbImpl::CustomMarkersChanged)
                kinds.push_back(kind);
        }
        return kinds;
    }

    std::shared_ptr<TraceDb> compared;
    std::unique_ptr<tracetest::TestView> view;
    tracetest::TestDisplay* display = nullptr;
};

bool sameTables(const Tables& a, const Tables& b)
{
    if (a.groups != b.groups || a.definitions.keys() != b.definitions.keys() || a.markers.size() != b.markers.size())
        return false;
    for (qsizetype i = 0; i < a.markers.size(); ++i) {
        const auto& x = a.markers.at(i);
        const auto& y = b.markers.at(i);
        if (x.time != y.time || x.token != y.token || x.customNumber != y.customNumber
            || x.description != y.description)
            return false;
    }
    return true;
}

TEST_F(CreateMarkerDialogTest, OkAddsTheMarkerToEveryTraceAndCloses)
{
    CreateMarkerDialog dialog(nullptr, both());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Create Custom Marker"));
    ASSERT_EQ(dialog.typeBox()->count(), 3);
    EXPECT_EQ(dialog.typeBox()->itemText(1), QStringLiteral("Warning"));
    EXPECT_EQ(dialog.processBox()->itemData(0).toInt(), -1);
    EXPECT_EQ(dialog.processBox()->count(), 1 + 2 * int(trace->context().processIds.size()));
    fillSpan(dialog, QStringLiteral("Slow phase"));
    const int process = dialog.processBox()->currentData().toInt();
    dialog.show();
    button(dialog, QDialogButtonBox::Ok)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());

    for (const TraceDb* t : both()) {
        const ContextData& context = t->context();
        ASSERT_EQ(context.markers.size(), 1);
        const ContextData::Marker& marker = context.markers.front();
        EXPECT_DOUBLE_EQ(marker.time, 200.0);
        EXPECT_DOUBLE_EQ(marker.duration, 600.0);
        EXPECT_EQ(marker.location, process);
        EXPECT_EQ(marker.description, QStringLiteral("look here"));
        EXPECT_TRUE(marker.custom);
        EXPECT_EQ(marker.customNumber, 1);
        // No kind before: the first one gets id 0.
        EXPECT_EQ(marker.token, 0);
        const ContextData::MarkerDefinition kind = context.markerDefinitions.value(0);
        EXPECT_EQ(kind.name, QStringLiteral("Slow phase"));
        EXPECT_EQ(kind.severity, 2);
        EXPECT_EQ(context.markerGroups.value(kind.group), QStringLiteral("Warning"));
    }
    // Each trace hears of the added record, then of the change.
    EXPECT_EQ(heardKinds(), (std::vector<int> { 6, 6, 7, 7 }));
    EXPECT_EQ(stack.count(), 1);
}

TEST_F(CreateMarkerDialogTest, TimesAreOrderedAndKeptInTheTrace)
{
    const struct {
        const char* what;
        bool span;
        double first;
        double second;
        double start;
        double duration;
    } cases[] = {
        { "span in order", true, 200, 800, 200, 600 },
        { "span reversed", true, 800, 200, 200, 600 },
        { "span past the end", true, 9'000, 12'000, 9'000, 1'000 },
        { "point", false, 4'000, 0, 4'000, 0 },
        { "point before the start", false, -50, 0, 0, 0 },
        { "point after the end", false, 20'000, 0, 10'000, 0 },
    };
    for (const auto& c : cases) {
        CreateMarkerDialog dialog(nullptr, { trace.get() });
        dialog.timeTabs()->setCurrentWidget(c.span ? dialog.spanPage() : dialog.pointPage());
        dialog.setTimeField(dialog.fromField(), c.first);
        dialog.setTimeField(dialog.toField(), c.second);
        dialog.setTimeField(dialog.atField(), c.first);
        dialog.addNewMarkerSlot();
        ASSERT_FALSE(trace->context().markers.isEmpty()) << c.what;
        const ContextData::Marker& marker = trace->context().markers.back();
        EXPECT_DOUBLE_EQ(marker.time, c.start) << c.what;
        EXPECT_DOUBLE_EQ(marker.duration, c.duration) << c.what;
        EXPECT_EQ(marker.location, -1) << c.what;
    }
}

TEST_F(CreateMarkerDialogTest, NewKindsGetAnIdAboveEveryIdInUse)
{
    // The trace's own kinds: one in use, one whose markers are gone, and a
    // hint whose name the new marker shares.
    ContextData& context = trace->impl()->mutableContext();
    context.markerGroups.insert(0, QStringLiteral("Error"));
    context.markerGroups.insert(1, QStringLiteral("Hint"));
    context.markerDefinitions.insert(2, { QStringLiteral("Used"), 0, 1 });
    context.markerDefinitions.insert(7, { QStringLiteral("Unused"), 0, 1 });
    context.markerDefinitions.insert(4, { QStringLiteral("Shared"), 1, 3 });
    context.markers.append({ 10.0, 0, 2, QStringLiteral("trace's own"), 0.0, false, 0 });

    const struct {
        const char* what;
        int type;
        QString name;
        std::int32_t kind;
    } cases[] = {
        { "same name, other type", 0, QStringLiteral("Shared"), 8 },
        { "same name and type", 2, QStringLiteral("Shared"), 4 },
        { "an existing error", 0, QStringLiteral("Used"), 2 },
        { "new again", 1, QStringLiteral("Fresh"), 9 },
    };
    for (const auto& c : cases) {
        CreateMarkerDialog dialog(nullptr, both());
        fillSpan(dialog, c.name, c.type);
        dialog.addNewMarkerSlot();
        EXPECT_EQ(trace->context().markers.back().token, c.kind) << c.what;
        EXPECT_EQ(compared->context().markers.back().token, c.kind) << c.what;
        EXPECT_EQ(trace->context().markerDefinitions.value(c.kind).name, c.name) << c.what;
    }
    // The trace's own groups keep their names; marker ids count on.
    EXPECT_EQ(trace->context().markerGroups.value(0), QStringLiteral("Error"));
    EXPECT_EQ(trace->context().markerGroups.value(1), QStringLiteral("Hint"));
    EXPECT_EQ(trace->context().markers.back().customNumber, 4);
}

TEST_F(CreateMarkerDialogTest, NameSuggestionsListKindsOfTheChosenType)
{
    ContextData& context = trace->impl()->mutableContext();
    for (int i = 0; i < 12; ++i)
        context.markerDefinitions.insert(i, { QStringLiteral("warning %1").arg(i), 0, 2 });
    context.markerDefinitions.insert(20, { QStringLiteral("a hint"), 0, 3 });

    CreateMarkerDialog dialog(nullptr, { trace.get() });
    dialog.nameBox()->setCurrentText(QStringLiteral("typed"));
    dialog.typeBox()->setCurrentIndex(1);
    QComboBox* names = dialog.nameBox();
    ASSERT_EQ(names->count(), 10);
    EXPECT_EQ(names->itemText(0), QString());
    for (int i = 1; i < names->count(); ++i)
        EXPECT_TRUE(names->itemText(i).startsWith(QStringLiteral("warning "))) << i;
    EXPECT_EQ(names->currentText(), QStringLiteral("typed"));

    dialog.typeBox()->setCurrentIndex(2);
    EXPECT_EQ(names->count(), 2);
    EXPECT_EQ(names->itemText(1), QStringLiteral("a hint"));
    EXPECT_EQ(names->currentText(), QStringLiteral("typed"));
}

TEST_F(CreateMarkerDialogTest, CancelChangesNothing)
{
    const auto before = CustomMarkerUndoCommand::tablesOf(both());
    CreateMarkerDialog dialog(nullptr, both());
    fillSpan(dialog, QStringLiteral("Never"));
    dialog.show();
    button(dialog, QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    const auto after = CustomMarkerUndoCommand::tablesOf(both());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_TRUE(sameTables(before[i], after[i])) << i;
    EXPECT_EQ(stack.count(), 0);
    EXPECT_TRUE(heardKinds().empty());
}

TEST_F(CreateMarkerDialogTest, EditingChangesTheMarkerAndApplyKeepsTheDialogOpen)
{
    {
        CreateMarkerDialog dialog(nullptr, both());
        fillSpan(dialog, QStringLiteral("Slow phase"));
        dialog.addNewMarkerSlot();
    }
    const ContextData::Marker created = trace->context().markers.front();
    // The marker list's rows: type, kind, marker.
    QTreeWidget tree;
    auto* type = new QTreeWidgetItem(&tree, { QStringLiteral("Warning") });
    auto* kind = new QTreeWidgetItem(type, { QStringLiteral("Slow phase") });
    auto* row = new QTreeWidgetItem(kind);
    row->setText(1, trace->context().processes.value(created.location).name);
    row->setData(2, Qt::UserRole, created.time);
    row->setData(3, Qt::UserRole, created.duration);
    row->setText(4, created.description);
    row->setData(5, Qt::UserRole, true);
    row->setData(6, Qt::UserRole, created.customNumber);

    CreateMarkerDialog dialog(nullptr, both(), row);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Edit Marker"));
    EXPECT_EQ(dialog.currentTrace(), trace.get());
    EXPECT_EQ(dialog.typeBox()->currentText(), QStringLiteral("Warning"));
    EXPECT_EQ(dialog.nameBox()->currentText(), QStringLiteral("Slow phase"));
    EXPECT_EQ(dialog.noteField()->text(), QStringLiteral("look here"));
    EXPECT_EQ(dialog.processBox()->currentData().toInt(), created.location);
    EXPECT_EQ(dialog.timeTabs()->currentWidget(), dialog.spanPage());
    EXPECT_DOUBLE_EQ(dialog.fromField()->time(), 200.0);
    EXPECT_DOUBLE_EQ(dialog.toField()->time(), 800.0);
    EXPECT_EQ(dialog.editedMarker().token, created.token);
    QPushButton* apply = button(dialog, QDialogButtonBox::Apply);
    ASSERT_NE(apply, nullptr);
    EXPECT_EQ(apply->text(), QStringLiteral("&Apply"));

    dialog.show();
    dialog.typeBox()->setCurrentIndex(0);
    dialog.nameBox()->setCurrentText(QStringLiteral("Crash"));
    dialog.noteField()->setText(QStringLiteral("changed"));
    dialog.timeTabs()->setCurrentWidget(dialog.pointPage());
    dialog.setTimeField(dialog.atField(), 3'000);
    display->heard.clear();
    apply->click();
    EXPECT_TRUE(dialog.isVisible());
    for (const TraceDb* t : both()) {
        ASSERT_EQ(t->context().markers.size(), 1);
        const ContextData::Marker& marker = t->context().markers.front();
        EXPECT_DOUBLE_EQ(marker.time, 3'000.0);
        EXPECT_DOUBLE_EQ(marker.duration, 0.0);
        EXPECT_EQ(marker.description, QStringLiteral("changed"));
        EXPECT_EQ(marker.customNumber, created.customNumber);
        // One new kind id in both traces, above the one in use.
        EXPECT_EQ(marker.token, created.token + 1);
        const ContextData::MarkerDefinition definition = t->context().markerDefinitions.value(marker.token);
        EXPECT_EQ(definition.name, QStringLiteral("Crash"));
        EXPECT_EQ(t->context().markerGroups.value(definition.group), QStringLiteral("Error"));
    }
    EXPECT_EQ(heardKinds(), (std::vector<int> { 7, 7 }));
    EXPECT_EQ(stack.count(), 2);

    button(dialog, QDialogButtonBox::Cancel)->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(stack.count(), 2);
}

TEST_F(CreateMarkerDialogTest, EditingAMarkerNoTraceHoldsWarnsAndChangesNothing)
{
    QTreeWidget tree;
    auto* type = new QTreeWidgetItem(&tree, { QStringLiteral("Hint") });
    auto* kind = new QTreeWidgetItem(type, { QStringLiteral("Gone") });
    auto* row = new QTreeWidgetItem(kind);
    row->setData(5, Qt::UserRole, true);
    row->setData(6, Qt::UserRole, 42);
    testsupport::MessageLog log;
    CreateMarkerDialog dialog(nullptr, both(), row);
    ASSERT_FALSE(log.lines().isEmpty());
    EXPECT_TRUE(log.lines().join(' ').contains(QStringLiteral("Marker event ID: 42")));
    EXPECT_EQ(dialog.typeBox()->currentText(), QStringLiteral("Hint"));
    EXPECT_EQ(dialog.nameBox()->currentText(), QStringLiteral("Gone"));
    dialog.editMarkerSlot();
    EXPECT_TRUE(trace->context().markers.isEmpty());
    EXPECT_EQ(stack.count(), 0);
}

TEST_F(CreateMarkerDialogTest, EachChangeIsOneUndoStep)
{
    const auto empty = CustomMarkerUndoCommand::tablesOf(both());
    CreateMarkerDialog dialog(nullptr, both());
    fillSpan(dialog, QStringLiteral("Slow phase"));
    dialog.addNewMarkerSlot();
    const auto added = CustomMarkerUndoCommand::tablesOf(both());
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.undoText(), QStringLiteral("Add Custom Marker"));

    display->heard.clear();
    stack.undo();
    auto now = CustomMarkerUndoCommand::tablesOf(both());
    for (std::size_t i = 0; i < now.size(); ++i)
        EXPECT_TRUE(sameTables(now[i], empty[i])) << i;
    EXPECT_EQ(heardKinds(), (std::vector<int> { 7, 7 }));

    stack.redo();
    now = CustomMarkerUndoCommand::tablesOf(both());
    for (std::size_t i = 0; i < now.size(); ++i)
        EXPECT_TRUE(sameTables(now[i], added[i])) << i;
}

} // namespace
