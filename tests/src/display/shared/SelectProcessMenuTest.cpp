// The choice of process or process filter in the displays' menus: the
// trace's translations between a choice's id, its name and its locations,
// the submenu for few and for many selected processes, and the dialog
// for many.

#include "display/shared/SelectProcessAction.h"
#include "display/shared/SelectProcessDialog.h"

#include "src/shared/trace/TraceTestSupport.h"

#include "widgets/SearchField.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QPointer>

#include <memory>
#include <vector>

namespace {

using Ids = CompressedSet<int>;

std::unique_ptr<ProcessFilter> filterOf(const QString& name, Ids selection, Ids base)
{
    auto filter = std::make_unique<ProcessFilter>();
    filter->name = name;
    filter->selection = std::move(selection);
    filter->base = std::move(base);
    return filter;
}

Ids range(int first, int last)
{
    return Ids::fromTupleList({ first, last });
}

// A trace of the given number of processes "rank 0" on, with the filters
// "even half" (0-7 of 0-9) and "upper" (the processes from 8 on).
class SelectProcessMenuTest : public ::testing::Test {
protected:
    std::shared_ptr<TraceDb> open(int processes)
    {
        std::shared_ptr<TraceDb> trace = world.open(tracetest::cannedContext(1e-6, 0.0, 1.0, processes));
        trace->impl()->appendProcessFilter(filterOf(QStringLiteral("even half"), range(0, 7), range(0, 9)));
        trace->impl()->appendProcessFilter(filterOf(QStringLiteral("upper"), range(8, processes - 1), Ids::full()));
        return trace;
    }

    // Makes filter k (with exactly these selected locations) current.
    static void select(TraceDb& trace, Ids locations)
    {
        trace.impl()->appendProcessFilter(filterOf(QStringLiteral("chosen"), locations, locations));
        ASSERT_TRUE(trace.impl()->setCurrentProcessFilter(static_cast<int>(trace.impl()->processFilters().size()) - 1));
    }

    static QStringList texts(const QMenu* menu)
    {
        QStringList list;
        for (const QAction* action : menu->actions())
            list << (action->isSeparator() ? QStringLiteral("--") : action->text());
        return list;
    }

    static QAction* entry(const QMenu* menu, const QString& text)
    {
        for (QAction* action : menu->actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    }

    SelectProcessDialog* openDialog() const
    {
        SelectProcessDialog* found = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<SelectProcessDialog*>(widget); dialog && dialog->isVisible())
                found = dialog;
        }
        return found;
    }

    void TearDown() override
    {
        std::vector<QPointer<SelectProcessDialog>> dialogs;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<SelectProcessDialog*>(widget))
                dialogs.emplace_back(dialog);
        }
        for (const QPointer<SelectProcessDialog>& dialog : dialogs)
            delete dialog.data();
    }

    tracetest::TraceWorld world;
    QWidget owner;
    QMenu menu { &owner };
    std::vector<int> applied;
    std::function<void(int)> apply = [this](int id) { applied.push_back(id); };
};

TEST_F(SelectProcessMenuTest, TranslatesChoicesToLocationsAndNames)
{
    std::shared_ptr<TraceDb> trace = open(20);
    TraceDbImpl* impl = trace->impl();
    // Filter 0 covers every loaded process and is current.
    EXPECT_EQ(trace->processSelectionFor(-1), range(0, 19));
    EXPECT_EQ(trace->processSelectionFor(-3), range(0, 7));
    EXPECT_EQ(trace->processSelectionFor(-4), range(8, 19));
    EXPECT_EQ(trace->processSelectionFor(-40), range(0, 19)) << "a vanished filter: the whole selection";
    EXPECT_EQ(trace->processSelectionFor(5), Ids::fromValues({ 5 }));
    EXPECT_TRUE(trace->processSelectionFor(500).isEmpty());

    struct NameRow {
        int id;
        QString name;
    };
    const std::vector<NameRow> names { { -1, impl->processFilters().front()->name }, { -3, "even half" },
        { -4, "upper" }, { -9, "Unknown Process Filter" }, { 3, "rank 3" }, { 20, "Process" }, { 1000, "Process" } };
    for (const NameRow& row : names)
        EXPECT_EQ(impl->locationOrFilterName(row.id), row.name) << row.id;

    struct IdRow {
        QString name;
        int hint;
        int expected;
    };
    const std::vector<IdRow> ids { { "rank 3", 3, 3 }, { "", 3, -1 }, { "upper", 5, -4 }, { "even half", -4, -3 },
        { "rank 12", -1, 12 }, { "gone filter", -3, -1 }, { "upper", -4, -4 } };
    for (const IdRow& row : ids)
        EXPECT_EQ(trace->locationOrFilterIdForName(row.name, row.hint), row.expected) << row.name.toStdString();
}

TEST_F(SelectProcessMenuTest, AnEmptyCurrentFilterCoversNothing)
{
    std::shared_ptr<TraceDb> trace = open(10);
    trace->impl()->resetProcessFilters();
    EXPECT_EQ(trace->impl()->processFilters().size(), 1u);
    select(*trace, Ids());
    EXPECT_TRUE(trace->processSelectionFor(-1).isEmpty());
}

struct MenuRow {
    const char* name;
    int processes;
    int selectedLast; // -1: nothing selected
    bool withFilters;
    int current;
    QStringList entries;
    QString checked;
};

TEST_F(SelectProcessMenuTest, SubmenuListsWhatTheSelectionHolds)
{
    QStringList sixteen;
    for (int id = 0; id < 16; ++id)
        sixteen << QStringLiteral("rank %1").arg(id);
    const QStringList filters { "Apply Global Process Filter", "All Processes", "even half", "upper" };
    const std::vector<MenuRow> rows {
        { "16 processes", 40, 15, false, 3, sixteen, "rank 3" },
        { "17 with filters", 40, 16, true, 7, filters + QStringList { "--", "Single Process..." },
            "Single Process..." },
        { "global filter", 40, 16, true, -1, filters + QStringList { "--", "Single Process..." },
            "Apply Global Process Filter" },
        { "second filter", 40, 1, true, -3, filters + QStringList { "--", "rank 0", "rank 1" }, "even half" },
        // Nothing selected: nothing to pick, rather than every process.
        { "empty selection", 40, -1, false, -1, { "No Process Selected" }, "" },
        { "empty selection with filters", 40, -1, true, -2, filters + QStringList { "--", "No Process Selected" },
            "All Processes" },
    };
    for (const MenuRow& row : rows) {
        std::shared_ptr<TraceDb> trace = open(row.processes);
        select(*trace, row.selectedLast < 0 ? Ids() : range(0, row.selectedLast));
        QMenu local(&owner);
        QAction* action = addSelectProcessAction(trace.get(), &local, row.current, &owner, apply, row.withFilters, {});
        ASSERT_NE(action, nullptr) << row.name;
        ASSERT_NE(action->menu(), nullptr) << row.name;
        EXPECT_EQ(action->text(), QStringLiteral("Set Process")) << row.name;
        QStringList expected = row.entries;
        if (row.withFilters)
            expected.insert(4, QStringLiteral("chosen"));
        EXPECT_EQ(texts(action->menu()), expected) << row.name;
        QStringList checked;
        for (const QAction* a : action->menu()->actions()) {
            if (a->isChecked())
                checked << a->text();
        }
        EXPECT_EQ(checked, row.checked.isEmpty() ? QStringList() : QStringList { row.checked }) << row.name;
    }
}

TEST_F(SelectProcessMenuTest, ChoicesCallBackWhileTheirOwnerLives)
{
    std::shared_ptr<TraceDb> trace = open(10);
    auto owned = std::make_unique<QObject>();
    QAction* action
        = addSelectProcessAction(trace.get(), &menu, -1, owned.get(), apply, true, QStringLiteral("Show Process"));
    EXPECT_EQ(action->text(), QStringLiteral("Show Process"));
    entry(action->menu(), QStringLiteral("rank 4"))->trigger();
    entry(action->menu(), QStringLiteral("upper"))->trigger();
    entry(action->menu(), QStringLiteral("Apply Global Process Filter"))->trigger();
    EXPECT_EQ(applied, (std::vector<int> { 4, -4, -1 }));
    owned.reset();
    entry(action->menu(), QStringLiteral("rank 5"))->trigger();
    EXPECT_EQ(applied.size(), 3u);
}

TEST_F(SelectProcessMenuTest, ManyProcessesWithoutFiltersGiveOneDialogEntry)
{
    std::shared_ptr<TraceDb> trace = open(17);
    QAction* action = addSelectProcessAction(trace.get(), &menu, -1, &owner, apply, false, {});
    EXPECT_EQ(action->menu(), nullptr);
    EXPECT_EQ(texts(&menu), QStringList { "Set Process..." });

    action->trigger();
    SelectProcessDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->list()->count(), 17);
    EXPECT_EQ(dialog->list()->item(16)->text(), QStringLiteral("rank 16"));

    // Several rows selected: OK does nothing.
    dialog->list()->setSelectionMode(QAbstractItemView::MultiSelection);
    dialog->list()->item(1)->setSelected(true);
    dialog->list()->item(2)->setSelected(true);
    dialog->okClicked();
    EXPECT_TRUE(applied.empty());
    EXPECT_TRUE(dialog->isVisible());

    dialog->searchField()->lineEdit()->setText(QStringLiteral("rank 1"));
    dialog->applyFilter();
    int shown = 0;
    for (int row = 0; row < dialog->list()->count(); ++row)
        shown += dialog->list()->item(row)->isHidden() ? 0 : 1;
    EXPECT_EQ(shown, 8); // rank 1 and rank 10-16
    ASSERT_EQ(dialog->list()->selectedItems().size(), 1);
    EXPECT_EQ(dialog->list()->selectedItems().front()->text(), QStringLiteral("rank 1"));
    dialog->okClicked();
    EXPECT_EQ(applied, std::vector<int> { 1 });
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(SelectProcessMenuTest, DialogOfAGoneOwnerAppliesNothing)
{
    std::shared_ptr<TraceDb> trace = open(30);
    auto owned = std::make_unique<QObject>();
    QAction* action = addSelectProcessAction(trace.get(), &menu, 2, owned.get(), apply, true, {});
    QAction* single = entry(action->menu(), QStringLiteral("Single Process..."));
    ASSERT_NE(single, nullptr);
    EXPECT_TRUE(single->isChecked());
    single->trigger();
    SelectProcessDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->itemDoubleClicked(dialog->list()->item(0));
    EXPECT_EQ(applied, std::vector<int> { 0 });

    single->trigger();
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    owned.reset();
    dialog->itemDoubleClicked(dialog->list()->item(3));
    EXPECT_EQ(applied, std::vector<int> { 0 });
}

TEST_F(SelectProcessMenuTest, HundredThousandProcessesKeepTheMenuSmall)
{
    std::shared_ptr<TraceDb> trace = open(100'000);
    QAction* action = addSelectProcessAction(trace.get(), &menu, -1, &owner, apply, true, {});
    ASSERT_NE(action->menu(), nullptr);
    // The global filter, three filters, a separator and the dialog's entry.
    EXPECT_EQ(action->menu()->actions().size(), 6);
    EXPECT_EQ(addSelectProcessAction(trace.get(), &menu, -1, &owner, apply, false, {})->menu(), nullptr);

    entry(action->menu(), QStringLiteral("Single Process..."))->trigger();
    SelectProcessDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->list()->count(), 100'000);
    dialog->searchField()->lineEdit()->setText(QStringLiteral("rank 99999"));
    dialog->applyFilter();
    ASSERT_EQ(dialog->list()->selectedItems().size(), 1);
    dialog->okClicked();
    EXPECT_EQ(applied, std::vector<int> { 99'999 });
}

} // namespace
