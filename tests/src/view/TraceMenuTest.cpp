// The Trace menu of a trace view and the global event mode, on traces the
// real internal server opens.

#include "TraceViewFixture.h"

#include "settings/GeneralSettings.h"
#include "shared/trace/TraceDb.h"
#include "support/Otf2ArchiveWriter.h"
#include "support/TempDir.h"
#include "support/TestData.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>
#include <QToolButton>
#include <QUndoStack>

#include <filesystem>

namespace {

using viewtest::TraceViewFixture;
namespace fs = std::filesystem;

const char* const filterTexts[] = {
    "&Process Filters...",
    "&Function Filters...",
    "&Message Filters...",
    "&Collective Operation Filters...",
    "&I/O Filters...",
};

QAction* entry(const QMenu* menu, const QString& text)
{
    if (!menu)
        return nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

QMenu* eventModeMenu(const QMenu* menu)
{
    QAction* action = entry(menu, QStringLiteral("Set Event Mode"));
    return action ? action->menu() : nullptr;
}

// The checked entry's mode; -1 when none is checked.
int checkedMode(const QMenu* menu)
{
    const auto* group = menu ? menu->findChild<QActionGroup*>() : nullptr;
    QAction* checked = group ? group->checkedAction() : nullptr;
    return checked ? checked->data().toInt() : -1;
}

QMenu* traceMenuOf(TraceView* view)
{
    for (QAction* action : view->menuBar()->actions()) {
        if (action->text() == QStringLiteral("T&race"))
            return action->menu();
    }
    return nullptr;
}

// One rank that runs events and is sampled: a trace with both kinds.
fs::path writeSampledArchive(const fs::path& dir)
{
    using namespace otf2test;
    Otf2ArchiveWriter w;
    w.creator("sampled fixture");
    w.clockProperties({ .timerResolution = 1'000'000'000, .globalOffset = 0, .traceLength = 100 });
    w.paradigm({ .paradigm = Paradigm::User, .name = "User", .paradigmClass = ParadigmClass::Process });
    w.systemTreeNode({ .id = 0, .name = "node", .className = "node" });
    w.region({ .id = 0, .name = "main", .paradigm = Paradigm::User });
    w.region({ .id = 1, .name = "work", .paradigm = Paradigm::User });
    w.locationGroup({ .id = 0, .name = "rank 0", .systemTreeParent = 0 });
    w.location({ .id = 0, .name = "Master thread", .group = 0 });
    w.callingContext({ .id = 0, .region = 0 });
    w.callingContext({ .id = 1, .region = 1, .parent = 0 });
    w.enter(0, 1, 0);
    w.callingContextSample(0, 20, 1, 2, kUndefined);
    w.callingContextSample(0, 40, 0, 1, kUndefined);
    w.leave(0, 90, 0);
    w.allowUndefinedReferences();
    return w.write(dir);
}

class TraceMenuTest : public TraceViewFixture {
protected:
    testsupport::TempDir m_dir;
};

TEST_F(TraceMenuTest, EntriesAndEnablingFollowLoadingAndEventKinds)
{
    const fs::path pingPong = testsupport::realOtf2Archive("ping-pong-otf2");
    if (pingPong.empty())
        return;
    const struct {
        const char* name;
        fs::path path;
        bool bothKinds;
    } rows[] = {
        { "events only", pingPong, false },
        { "events and samples", writeSampledArchive(m_dir.path() / "sampled"), true },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_states.clear();
        QPointer<TraceView> view = openView(row.path);
        QMenu* menu = traceMenuOf(view);
        ASSERT_NE(menu, nullptr);
        // While loading: every entry that needs the trace is disabled.
        QAction* info = entry(menu, QStringLiteral("Trace &Info"));
        ASSERT_NE(info, nullptr);
        EXPECT_FALSE(info->isEnabled());
        EXPECT_EQ(info->shortcut(), QKeySequence(QStringLiteral("Ctrl+I")));
        for (const char* text : filterTexts) {
            QAction* filter = entry(menu, QString::fromLatin1(text));
            ASSERT_NE(filter, nullptr) << text;
            EXPECT_FALSE(filter->isEnabled()) << text;
        }
        EXPECT_EQ(eventModeMenu(menu), nullptr);
        EXPECT_EQ(view->eventModeButton(), nullptr);

        ASSERT_TRUE(spin([&] { return loaded() || failed() || !view; }));
        ASSERT_TRUE(loaded());
        ASSERT_EQ(view->traceHoldsEventsAndSamples(), row.bothKinds);
        menu = traceMenuOf(view);
        info = entry(menu, QStringLiteral("Trace &Info"));
        ASSERT_NE(info, nullptr);
        EXPECT_TRUE(info->isEnabled());
        for (const char* text : filterTexts) {
            QAction* filter = entry(menu, QString::fromLatin1(text));
            ASSERT_NE(filter, nullptr) << text;
            EXPECT_TRUE(filter->isEnabled()) << text;
        }
        EXPECT_EQ(eventModeMenu(menu) != nullptr, row.bothKinds);
        EXPECT_EQ(view->eventModeButton() != nullptr, row.bothKinds);
        if (row.bothKinds) {
            const QMenu* modes = eventModeMenu(menu);
            // The trace-wide choice offers no "Apply Global Mode": it is there, hidden.
            QStringList shown;
            for (const QAction* action : modes->actions()) {
                if (action->isVisible() && !action->isSeparator())
                    shown.push_back(action->text());
            }
            EXPECT_EQ(
                shown, (QStringList { QStringLiteral("Events"), QStringLiteral("Samples"), QStringLiteral("Both") }));
            ASSERT_FALSE(modes->actions().isEmpty());
            EXPECT_EQ(modes->actions()[0]->text(), QStringLiteral("Apply Global Mode"));
            EXPECT_FALSE(modes->actions()[0]->isVisible());
            EXPECT_EQ(checkedMode(modes), view->traceSettings()->general().eventMode());
            EXPECT_EQ(view->eventModeButton()->toolTip(), QStringLiteral("Set Global Event Mode"));
            EXPECT_EQ(view->eventModeButton()->popupMode(), QToolButton::MenuButtonPopup);
        }
        delete view.data();
    }
}

TEST_F(TraceMenuTest, SwitchingTheEventModeIsUndoableFromMenuAndButton)
{
    QPointer<TraceView> view = openLoadedView(writeSampledArchive(m_dir.path() / "sampled"));
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->traceHoldsEventsAndSamples());
    GeneralSettings& general = view->traceSettings()->general();
    ASSERT_EQ(general.eventMode(), GeneralSettings::Both);
    QMenu* modes = eventModeMenu(traceMenuOf(view));
    ASSERT_NE(modes, nullptr);
    QToolButton* button = view->eventModeButton();
    ASSERT_NE(button, nullptr);
    const auto iconKey = [&] { return button->icon().cacheKey(); };
    EXPECT_EQ(iconKey(), GeneralSettings::eventModeIcon(GeneralSettings::Both).cacheKey());

    QUndoStack* undo = view->undoStack();
    const int before = undo->count();
    entry(modes, QStringLiteral("Samples"))->trigger();
    EXPECT_EQ(general.eventMode(), GeneralSettings::Samples);
    EXPECT_EQ(undo->count(), before + 1);
    EXPECT_EQ(checkedMode(modes), GeneralSettings::Samples);
    EXPECT_EQ(checkedMode(button->menu()), GeneralSettings::Samples);
    EXPECT_EQ(iconKey(), GeneralSettings::eventModeIcon(GeneralSettings::Samples).cacheKey());
    EXPECT_TRUE(view->traceSettings()->hasUnsavedChanges());

    // The button's menu pushes onto the same stack.
    entry(button->menu(), QStringLiteral("Events"))->trigger();
    EXPECT_EQ(general.eventMode(), GeneralSettings::Events);
    EXPECT_EQ(checkedMode(modes), GeneralSettings::Events);

    undo->undo();
    EXPECT_EQ(general.eventMode(), GeneralSettings::Samples);
    undo->undo();
    EXPECT_EQ(general.eventMode(), GeneralSettings::Both);
    EXPECT_EQ(checkedMode(modes), GeneralSettings::Both);
    EXPECT_EQ(checkedMode(button->menu()), GeneralSettings::Both);
    EXPECT_EQ(iconKey(), GeneralSettings::eventModeIcon(GeneralSettings::Both).cacheKey());
    undo->redo();
    EXPECT_EQ(general.eventMode(), GeneralSettings::Samples);
    EXPECT_EQ(checkedMode(modes), GeneralSettings::Samples);

    // A change made elsewhere moves the check mark too.
    general.setEventMode(GeneralSettings::Events);
    EXPECT_EQ(checkedMode(modes), GeneralSettings::Events);
    EXPECT_EQ(iconKey(), GeneralSettings::eventModeIcon(GeneralSettings::Events).cacheKey());
}

TEST_F(TraceMenuTest, FilterEntriesOpenOneDialogAtTheirTab)
{
    const fs::path path = testsupport::realOtf2Archive("ping-pong-otf2");
    if (path.empty())
        return;
    QPointer<TraceView> view = openLoadedView(path);
    ASSERT_TRUE(view);
    std::vector<std::pair<TraceDb*, int>> made;
    view->setFilterContentFactory([&made](const QPointer<TraceDb>& trace, int tab) {
        made.emplace_back(trace.data(), tab);
        return new QLabel(QStringLiteral("filters"));
    });
    QMenu* menu = traceMenuOf(view);
    for (int tab = 0; tab < 5; ++tab) {
        SCOPED_TRACE(filterTexts[tab]);
        made.clear();
        entry(menu, QString::fromLatin1(filterTexts[tab]))->trigger();
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made.front().first, view->traceDb().get());
        EXPECT_EQ(made.front().second, tab);
        QPointer<QWidget> dialog = view->filterDialog();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->parentWidget(), view.data());
        // Another filter entry only raises the open dialog.
        entry(menu, QString::fromLatin1(filterTexts[(tab + 1) % 5]))->trigger();
        EXPECT_EQ(made.size(), 1u);
        EXPECT_EQ(view->filterDialog(), dialog.data());
        delete dialog.data();
    }
}

TEST_F(TraceMenuTest, SeveralTracesGetAnEntryPerTraceInSubMenus)
{
    const fs::path pingPong = testsupport::realOtf2Archive("ping-pong-otf2");
    if (pingPong.empty())
        return;
    QPointer<TraceView> first = openLoadedView(pingPong);
    QPointer<TraceView> second = openLoadedView(writeSampledArchive(m_dir.path() / "sampled"));
    ASSERT_TRUE(first && second);
    const std::vector<std::shared_ptr<TraceDb>> traces { first->traceDb(), second->traceDb() };
    std::vector<std::pair<TraceDb*, int>> made;
    first->setFilterContentFactory([&made](const QPointer<TraceDb>& trace, int tab) {
        made.emplace_back(trace.data(), tab);
        return new QLabel(QStringLiteral("filters"));
    });
    QMenu menu(first);
    first->BaseTraceView::addTraceActions(&menu, traces);
    // One of the traces holds both kinds: the mode is offered.
    EXPECT_NE(eventModeMenu(&menu), nullptr);
    EXPECT_TRUE(entry(&menu, QStringLiteral("Trace &Info"))->isEnabled());
    QAction* messages = entry(&menu, QStringLiteral("&Message Filters..."));
    ASSERT_NE(messages, nullptr);
    ASSERT_NE(messages->menu(), nullptr);
    const QList<QAction*> perTrace = messages->menu()->actions();
    ASSERT_EQ(perTrace.size(), 2);
    const QFontMetrics metrics(QApplication::font());
    for (int i = 0; i < 2; ++i) {
        const QString fileName = traces[static_cast<std::size_t>(i)]->impl()->fileName();
        EXPECT_EQ(perTrace[i]->toolTip(), fileName);
        EXPECT_EQ(perTrace[i]->text(), metrics.elidedText(fileName, Qt::ElideLeft, 100));
        EXPECT_TRUE(perTrace[i]->text().endsWith(fileName.right(4)));
        EXPECT_FALSE(perTrace[i]->icon().isNull());
        EXPECT_TRUE(perTrace[i]->isEnabled());
    }
    perTrace[1]->trigger();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made.front().first, second->traceDb().get());
    EXPECT_EQ(made.front().second, 2);

    // Only event traces: no event mode.
    first->BaseTraceView::addTraceActions(&menu, { first->traceDb(), first->traceDb() });
    EXPECT_EQ(eventModeMenu(&menu), nullptr);
}

} // namespace
