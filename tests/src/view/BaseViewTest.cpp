// The document-window base: the title rule with duplicate numbers, the
// lookup of display prototypes by class name, the logo action, the saving
// behaviour, the undo entries and what the trace model sees of a window.

#include "view/BaseView.h"
#include "view/BaseTraceView.h"
#include "view/DisplayClassName.h"

#include "FakeViewHost.h"
#include "settings/ApplicationSettings.h"
#include "settings/GeneralSettings.h"
#include "settings/TraceSettings.h"
#include "shared/trace/BaseViewInterface.h"
#include "support/SettingsSandbox.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QUndoCommand>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <memory>

namespace {

using testsupport::SettingsSandbox;
using viewtest::FakeViewHost;

// A document window with displays and settings chosen by the test.
class PlainView : public BaseView {
public:
    PlainView(ViewHost* host, ApplicationSettings* settings, std::vector<DisplayPluginInterface*> prototypes = {})
        : BaseView(nullptr, host, std::move(prototypes), settings)
    {
    }

    void openDisplay(DisplayPluginInterface*, TraceDb*, const QList<DisplayLayoutItemPosition>&) override { }
    QSet<DisplayPluginInterface*> displays() const override { return m_displays; }
    TraceSettings* traceSettings() const override { return m_traceSettings; }
    void saveSettings() override { }
    void updateWindowMenu() override { }
    bool handleTraceNotification(TraceDb*, int kind, const QVariant& value) override
    {
        m_lastValue = value;
        return kind == takenKind;
    }

    static constexpr int takenKind = 5;
    QSet<DisplayPluginInterface*> m_displays;
    TraceSettings* m_traceSettings = nullptr;
    QVariant m_lastValue;
};

// The trace-view base with nothing of a trace.
class EmptyTraceView : public BaseTraceView {
public:
    EmptyTraceView(ViewHost* host, ApplicationSettings* settings, std::vector<DisplayPluginInterface*> prototypes)
        : BaseTraceView(host, std::move(prototypes), settings)
    {
    }

    void addFileActions(const QPointer<QMenu>&) override { }
    void addTraceActions() override { }
    std::shared_ptr<TraceDb> traceDb() const override { return nullptr; }
    uint sessionId() const override { return 0; }
    void showDisplay(const QPointer<QAction>&) override { }
    TraceSettings* traceSettings() const override { return nullptr; }
    void saveSettings() override { }

    void setWindowMenus(QMenu* windowMenu, QMenu* toolbarsMenu)
    {
        m_windowMenu = windowMenu;
        m_toolbarsMenu = toolbarsMenu;
    }
};

class BaseViewTest : public ::testing::Test {
protected:
    SettingsSandbox m_sandbox;
    ApplicationSettings m_settings;
    FakeViewHost m_host { m_settings };

    std::unique_ptr<PlainView> makeView(const QString& kind, const QString& detail)
    {
        auto view = std::make_unique<PlainView>(&m_host, &m_settings);
        m_host.addView(view.get());
        view->setViewTitle(kind, detail);
        return view;
    }
};

TEST_F(BaseViewTest, ConstructionLeavesAnUntitledWindowThatDeletesItselfOnClose)
{
    PlainView view(&m_host, &m_settings);
    EXPECT_EQ(view.windowTitle(), QStringLiteral("[*]"));
    EXPECT_TRUE(view.testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(view.sizeHint(), QSize(400, 300));
    EXPECT_FALSE(view.isCloseConfirmed());
    EXPECT_EQ(view.host(), &m_host);
}

TEST_F(BaseViewTest, EqualTitlesAreNumberedAndAFreedNumberIsReused)
{
    const QString kind = QStringLiteral("Trace View");
    const QString file = QStringLiteral("/traces/ping-pong.otf2");
    auto first = makeView(kind, file);
    auto second = makeView(kind, file);
    auto third = makeView(kind, file);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Trace View - /traces/ping-pong.otf2[*] - Orvane"));
    EXPECT_EQ(second->windowTitle(), QStringLiteral("Trace View - /traces/ping-pong.otf2 (1)[*] - Orvane"));
    EXPECT_EQ(third->windowTitle(), QStringLiteral("Trace View - /traces/ping-pong.otf2 (2)[*] - Orvane"));
    EXPECT_EQ(third->duplicateNumber(), 2);
    EXPECT_EQ(third->kindText(), kind);
    EXPECT_EQ(third->nameText(), file);

    first.reset();
    auto fourth = makeView(kind, file);
    EXPECT_EQ(fourth->duplicateNumber(), 0);
    EXPECT_EQ(fourth->windowTitle(), QStringLiteral("Trace View - /traces/ping-pong.otf2[*] - Orvane"));
    auto fifth = makeView(kind, file);
    EXPECT_EQ(fifth->duplicateNumber(), 3);

    // Titles that differ in one character do not count.
    auto other = makeView(kind, QStringLiteral("/traces/ping-pong.otf3"));
    EXPECT_EQ(other->duplicateNumber(), 0);
    auto otherKind = makeView(QStringLiteral("Trace view"), file);
    EXPECT_EQ(otherKind->duplicateNumber(), 0);

    // Setting the same title again keeps the window's own number.
    second->setViewTitle(kind, file);
    EXPECT_EQ(second->duplicateNumber(), 1);
}

TEST_F(BaseViewTest, TitleLeavesOutEmptyParts)
{
    const struct {
        QString kind;
        QString detail;
        QString title;
    } rows[] = {
        { QString(), QStringLiteral("x"), QStringLiteral("x[*] - Orvane") },
        { QStringLiteral("Comparison View"), QString(), QStringLiteral("Comparison View[*] - Orvane") },
        { QString(), QString(), QStringLiteral("Orvane[*]") },
    };
    for (const auto& row : rows) {
        PlainView view(nullptr, &m_settings);
        view.setViewTitle(row.kind, row.detail);
        EXPECT_EQ(view.windowTitle(), row.title) << row.kind.toStdString() << "|" << row.detail.toStdString();
    }
    // A second untitled window is numbered, but the number is not shown.
    auto first = makeView(QString(), QString());
    auto second = makeView(QString(), QString());
    EXPECT_EQ(second->duplicateNumber(), 1);
    EXPECT_EQ(second->windowTitle(), QStringLiteral("Orvane[*]"));
}

TEST_F(BaseViewTest, WithoutTheMainWindowTheStoredNumberStays)
{
    const QString kind = QStringLiteral("Trace View");
    auto first = makeView(kind, QStringLiteral("a"));
    auto second = makeView(kind, QStringLiteral("a"));
    ASSERT_EQ(second->duplicateNumber(), 1);
    m_host.destroyHostObject();
    EXPECT_EQ(second->host(), nullptr);
    first.reset();
    second->setViewTitle(kind, QStringLiteral("b"));
    EXPECT_EQ(second->duplicateNumber(), 1);
    EXPECT_EQ(second->windowTitle(), QStringLiteral("Trace View - b (1)[*] - Orvane"));
}

TEST_F(BaseViewTest, PrototypesAreFoundByClassNameAndLegacyName)
{
    const auto& prototypes = m_host.prototypes();
    PlainView view(&m_host, &m_settings, prototypes.all());
    for (DisplayPluginInterface* prototype : prototypes.all())
        EXPECT_EQ(view.displayPlugin(displayClassName(prototype)), prototype) << prototype->name().toStdString();

    const struct {
        const char* current;
        const char* legacy;
    } rows[] = {
        { "ProcessSummaryDisplay", "ProcessProfileDisplay" },
        { "MasterTimelineDisplay", "TimelineDisplay" },
        { "FunctionSummaryDisplay", "SummaryChartDisplay" },
        { "CommunicationMatrixDisplay", "MessageStatisticsDisplay" },
        { "MessageSummaryDisplay", "MessageProfileDisplay" },
        { "CounterTimelineDisplay", "CounterDisplay" },
        { "IoSummaryDisplay", "IOSummaryDisplay" },
    };
    for (const auto& row : rows) {
        DisplayPluginInterface* current = view.displayPlugin(QLatin1String(row.current));
        ASSERT_NE(current, nullptr) << row.current;
        EXPECT_EQ(displayClassName(current), QLatin1String(row.current));
        EXPECT_EQ(view.displayPlugin(QLatin1String(row.legacy)), current) << row.legacy;
    }
    EXPECT_EQ(view.displayPlugin(QStringLiteral("NoSuchDisplay")), nullptr);
    // The comparison is case-sensitive.
    EXPECT_EQ(view.displayPlugin(QStringLiteral("timelinedisplay")), nullptr);
}

TEST_F(BaseViewTest, LogoActionIsMadeOnceAndShowsTheLogoDisplay)
{
    const auto& prototypes = m_host.prototypes();
    DisplayPluginInterface* logo = prototypes.named(QStringLiteral("Orvane"));
    ASSERT_NE(logo, nullptr);
    PlainView view(&m_host, &m_settings, prototypes.all());
    QPointer<QAction> action = view.logoDisplayAction();
    ASSERT_TRUE(action);
    EXPECT_EQ(action->text(), QStringLiteral("Show Orvane &Logo"));
    EXPECT_TRUE(action->isCheckable());
    EXPECT_EQ(action->parent(), logo->object());
    EXPECT_EQ(view.logoDisplayAction(), action);

    QSignalSpy shown(&view, &BaseView::showOrvaneDisplay);
    action->trigger();
    EXPECT_EQ(shown.count(), 1);

    PlainView withoutLogo(&m_host, &m_settings, { prototypes.named(QStringLiteral("Call Tree")) });
    EXPECT_FALSE(withoutLogo.logoDisplayAction());
}

TEST_F(BaseViewTest, SavingBehaviourFollowsTheSettingAndTheModifiedCategories)
{
    TraceSettings traceSettings(m_settings, {});
    traceSettings.addSettings(&traceSettings.general());
    PlainView view(&m_host, &m_settings);
    view.m_traceSettings = &traceSettings;

    const struct {
        int setting;
        bool modified;
        int categoryBehavior;
        int expected;
    } rows[] = {
        { 7, false, TraceSettings::Save, BaseView::AskToSave },
        { 0, false, TraceSettings::Save, BaseView::AskToSave },
        { -1, true, TraceSettings::Keep, BaseView::AskToSave },
        { 2, true, TraceSettings::Save, BaseView::SaveWithoutAsking },
        { 3, true, TraceSettings::Save, BaseView::CloseWithoutSaving },
        { 1, false, TraceSettings::Save, BaseView::SaveWithoutAsking },
        { 1, true, TraceSettings::Save, BaseView::AskToSave },
        { 1, true, TraceSettings::Keep, BaseView::SaveWithoutAsking },
    };
    for (const auto& row : rows) {
        m_settings.saveBehavior = row.setting;
        traceSettings.setSaveBehavior(traceSettings.general().storageName(), row.categoryBehavior);
        traceSettings.general().setModified(row.modified);
        EXPECT_EQ(view.settingsSaveBehavior(), row.expected)
            << "setting " << row.setting << ", modified " << row.modified << ", kept " << row.categoryBehavior;
        EXPECT_EQ(view.hasUnsavedSettings(), row.expected == BaseView::AskToSave);
    }
}

TEST_F(BaseViewTest, TimeAxisIsTheFirstDockedOne)
{
    const auto& prototypes = m_host.prototypes();
    DisplayPluginInterface* timeAxis = prototypes.named(QStringLiteral("Time Axis"));
    DisplayPluginInterface* callTree = prototypes.named(QStringLiteral("Call Tree"));
    ASSERT_NE(timeAxis, nullptr);
    ASSERT_NE(callTree, nullptr);
    PlainView view(&m_host, &m_settings);
    view.m_displays = { callTree };
    EXPECT_EQ(view.timeScaleDisplay(), nullptr);
    view.m_displays.insert(timeAxis);
    EXPECT_EQ(view.timeScaleDisplay(), timeAxis);
    timeAxis->setUndocked(true);
    EXPECT_EQ(view.timeScaleDisplay(), nullptr);
    timeAxis->setUndocked(false);
}

TEST_F(BaseViewTest, UndoEntriesFollowTheStack)
{
    QUndoStack stack;
    QMenu edit;
    addUndoRedoActions(&stack, &edit);
    const QList<QAction*> actions = edit.actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->shortcut(), QKeySequence(QKeySequence::Undo));
    EXPECT_EQ(actions[1]->shortcut(), QKeySequence(QKeySequence::Redo));
    EXPECT_EQ(actions[0]->parent(), &stack);
    EXPECT_TRUE(actions[0]->isIconVisibleInMenu());
    EXPECT_FALSE(actions[0]->isEnabled());

    stack.push(new QUndoCommand(QStringLiteral("Zoom")));
    EXPECT_TRUE(actions[0]->isEnabled());
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Undo Zoom"));
    actions[0]->trigger();
    EXPECT_TRUE(actions[1]->isEnabled());
    EXPECT_FALSE(actions[0]->isEnabled());

    addUndoRedoActions(nullptr, &edit);
    EXPECT_EQ(edit.actions().size(), 2);
}

TEST_F(BaseViewTest, TraceModelOffersChangesAndSeesTheDisplays)
{
    const auto& prototypes = m_host.prototypes();
    DisplayPluginInterface* callTree = prototypes.named(QStringLiteral("Call Tree"));
    PlainView view(&m_host, &m_settings);
    view.m_displays = { callTree };
    BaseViewInterface* modelView = view.traceModelView();
    ASSERT_NE(modelView, nullptr);
    EXPECT_EQ(modelView->handleTraceChange(nullptr, PlainView::takenKind, 42), 1);
    EXPECT_EQ(view.m_lastValue, QVariant(42));
    EXPECT_EQ(modelView->handleTraceChange(nullptr, PlainView::takenKind + 1, 0), 0);
    EXPECT_EQ(modelView->displays(), QList<TraceDisplayInterface*> { callTree });
    EXPECT_EQ(modelView->comparedTraces(), nullptr);
}

TEST_F(BaseViewTest, DestroyedIsSentWhileTheWindowIsStillWhole)
{
    auto view = makeView(QStringLiteral("Trace View"), QStringLiteral("t"));
    QString seenKind;
    QObject::connect(view.get(), &QObject::destroyed, [&seenKind](QObject* object) {
        if (auto* base = qobject_cast<BaseView*>(object); base && seenKind.isEmpty())
            seenKind = base->titleKind();
    });
    view.reset();
    EXPECT_EQ(seenKind, QStringLiteral("Trace View"));
}

TEST_F(BaseViewTest, TraceViewWindowMenuGoesToTheMainWindow)
{
    EmptyTraceView view(&m_host, &m_settings, m_host.prototypes().all());
    QMenu windowMenu;
    QMenu toolbarsMenu;
    view.setWindowMenus(&windowMenu, &toolbarsMenu);
    view.updateWindowMenu();
    ASSERT_EQ(m_host.windowMenuFills(), 1);
    EXPECT_EQ(m_host.windowMenuCall().menu, &windowMenu);
    EXPECT_EQ(m_host.windowMenuCall().submenu, &toolbarsMenu);
    EXPECT_EQ(m_host.windowMenuCall().action, view.logoDisplayAction());
    EXPECT_TRUE(m_host.windowMenuCall().action);

    // The base's own parts: an undo stack and a hidden pending-work bar.
    ASSERT_NE(view.undoStack(), nullptr);
    EXPECT_EQ(view.undoStack()->parent(), &view);

    m_host.destroyHostObject();
    view.updateWindowMenu();
    EXPECT_EQ(m_host.windowMenuFills(), 1);
}

} // namespace
