// The menus every top-level window builds from the main window: the open
// actions with the recent traces, Preferences, Quit, the Window menu and Help.

#include "MainWindow.h"
#include "MainWindowDecidesQuitting.h"
#include "VersionCheck.h"

#include "settings/ApplicationSettings.h"
#include "shared/ClientConstants.h"
#include "support/SettingsSandbox.h"
#include "widgets/ViewWindow.h"
#include "widgets/WindowMenuOwner.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using testsupport::SettingsSandbox;

class TitledView : public ViewWindow {
public:
    void updateWindowMenu() override { }
    bool hasUnsavedSettings() const override { return false; }
    void saveSettings() override { }
};

// A registered window that is not a view but lists the views, as the open
// dialog does.
class WindowWithMenu : public QWidget, public WindowMenuOwner {
public:
    WindowWithMenu()
        : m_bar(new QMenuBar(this))
        , m_menu(m_bar->addMenu(QStringLiteral("&Window")))
    {
    }
    QPointer<QMenu> windowMenu() const override { return m_menu; }

private:
    QMenuBar* m_bar;
    QPointer<QMenu> m_menu;
};

QStringList textsOf(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* action : menu.actions())
        texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

QAction* entryNamed(const QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

LoadedTraceInfo localTrace(const QString& path)
{
    return { internalServerConfiguration, path, false };
}

// Local traces are listed only while their files exist.
QString traceFile(const QTemporaryDir& folder, const QString& name)
{
    const QString path = folder.filePath(name);
    QFile(path).open(QIODevice::WriteOnly);
    return path;
}

class ApplicationMenusTest : public testing::Test {
protected:
    ApplicationMenusTest()
    {
        m_window = std::make_unique<MainWindow>(m_settings);
        m_window->setOpenDialogFactory([this](int page, QWidget* parent) -> QWidget* {
            m_dialogPages.push_back(page);
            EXPECT_EQ(parent, nullptr);
            return nullptr;
        });
        m_window->setTraceOpener([this](const MainWindow::TraceOpenRequest& request) {
            m_opened.push_back(request);
            return quint32(0);
        });
    }

    TitledView* addView(const QString& kind, const QString& name, int duplicate = 0)
    {
        auto* view = new TitledView;
        view->setTitleTexts(kind, name, duplicate);
        m_window->addView(view);
        return view;
    }

    apptest::MainWindowDecidesQuitting m_quitting;
    SettingsSandbox m_sandbox;
    ApplicationSettings m_settings;
    std::vector<int> m_dialogPages;
    std::vector<MainWindow::TraceOpenRequest> m_opened;
    // Last: its hooks refer to the members above.
    std::unique_ptr<MainWindow> m_window;
};

TEST_F(ApplicationMenusTest, SeparatorOnlyBetweenEntries)
{
    QMenu menu;
    MainWindow::addSeparatorIfNeeded(&menu);
    EXPECT_TRUE(menu.actions().isEmpty());
    menu.addAction(QStringLiteral("a"));
    MainWindow::addSeparatorIfNeeded(&menu);
    MainWindow::addSeparatorIfNeeded(&menu);
    EXPECT_EQ(textsOf(menu), QStringList({ "a", "-" }));
    MainWindow::addSeparatorIfNeeded(QPointer<QMenu>());
}

TEST_F(ApplicationMenusTest, OpenActionsShowTheirPageOfTheOpenDialog)
{
    QMenu menu;
    QPointer<QMenu> recent = m_window->addOpenActions(&menu);
    ASSERT_TRUE(recent);
    EXPECT_EQ(textsOf(menu), QStringList({ "&Open...", "Open Remote...", "Open Recent" }));
    EXPECT_EQ(menu.actions()[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(menu.actions()[1]->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    EXPECT_EQ(menu.actions()[2]->menu(), recent.data());

    menu.actions()[0]->trigger();
    menu.actions()[1]->trigger();
    entryNamed(*recent, QStringLiteral("More..."))->trigger();
    EXPECT_EQ(m_dialogPages, std::vector<int>({ 1, 2, 0 }));
}

TEST_F(ApplicationMenusTest, EmptyRecentListOffersOnlyTheOpenDialog)
{
    QMenu menu;
    QPointer<QMenu> recent = m_window->addOpenActions(&menu);
    EXPECT_EQ(textsOf(*recent), QStringList({ "More...", "-", "Clear List" }));
    EXPECT_FALSE(entryNamed(*recent, QStringLiteral("Clear List"))->isEnabled());
}

TEST_F(ApplicationMenusTest, RecentMenuListsTheTwelveMostRecentAndOpensACopy)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (int index = 0; index < 15; ++index)
        m_settings.addRecentTraceFile(localTrace(traceFile(folder, QStringLiteral("t%1.otf2").arg(index))));
    ServerConfiguration server;
    server.server = QStringLiteral("node7");
    server.description.clear();
    m_settings.addRecentTraceFile({ server, QStringLiteral("/data/run.otf2"), true });

    QMenu menu;
    QPointer<QMenu> recent = m_window->addOpenActions(&menu);
    const QList<QAction*> entries = recent->actions();
    ASSERT_EQ(entries.size(), 12 + 3);
    // Most recent first.
    EXPECT_EQ(entries[0]->text(), QStringLiteral("node7:30000:/data/run.otf2"));
    EXPECT_EQ(entries[0]->toolTip(), QStringLiteral("node7:30000:/data/run.otf2 (Open Subset)"));
    EXPECT_EQ(LoadedTraceInfo::fromVariant(entries[0]->data()).path, QStringLiteral("/data/run.otf2"));
    EXPECT_EQ(entries[1]->text(), folder.filePath(QStringLiteral("t14.otf2")));
    EXPECT_EQ(entries[11]->text(), folder.filePath(QStringLiteral("t4.otf2")));
    EXPECT_EQ(textsOf(*recent).mid(12), QStringList({ "More...", "-", "Clear List" }));
    EXPECT_TRUE(entries[14]->isEnabled());

    // The list changes, the menu is refilled; an entry taken before still
    // opens what it showed.
    m_settings.addRecentTraceFile(localTrace(traceFile(folder, QStringLiteral("new.otf2"))));
    EXPECT_EQ(recent->actions()[0]->text(), folder.filePath(QStringLiteral("new.otf2")));
    recent->actions()[2]->trigger();
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(m_opened[0].trace.path, folder.filePath(QStringLiteral("t14.otf2")));
    EXPECT_FALSE(m_opened[0].trace.isRemote());
    EXPECT_FALSE(m_opened[0].mustBeTrace);
    EXPECT_FALSE(m_opened[0].subset);
}

TEST_F(ApplicationMenusTest, ClearListEmptiesEveryRecentMenu)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    m_settings.addRecentTraceFile(localTrace(traceFile(folder, QStringLiteral("a.otf2"))));
    QMenu first;
    QMenu second;
    QPointer<QMenu> firstRecent = m_window->addOpenActions(&first);
    QPointer<QMenu> secondRecent = m_window->addOpenActions(&second);
    ASSERT_EQ(firstRecent->actions().size(), 4);

    entryNamed(*firstRecent, QStringLiteral("Clear List"))->trigger();
    EXPECT_TRUE(m_settings.recentTraceFiles().empty());
    for (const QPointer<QMenu>& recent : { firstRecent, secondRecent }) {
        EXPECT_EQ(textsOf(*recent), QStringList({ "More...", "-", "Clear List" }));
        EXPECT_FALSE(recent->actions().last()->isEnabled());
    }
}

TEST_F(ApplicationMenusTest, PreferencesAndQuitComeAfterASeparator)
{
    QWidget* preferencesParent = nullptr;
    int preferencesShown = 0;
    m_window->setPreferencesOpener([&](QWidget* parent) {
        preferencesParent = parent;
        ++preferencesShown;
    });
    QWidget owner;
    auto* menu = new QMenu(&owner);
    menu->addAction(QStringLiteral("Export"));
    QPointer<QAction> preferences
        = m_window->addPreferencesAction(menu, [this, &owner] { m_window->viewPreferences(&owner); });
    m_window->addQuitAction(menu);
    EXPECT_EQ(textsOf(*menu), QStringList({ "Export", "-", "&Preferences...", "-", "&Quit Orvane" }));
    EXPECT_TRUE(preferences->shortcut().isEmpty());
    EXPECT_TRUE(menu->actions().last()->shortcut().isEmpty());

    preferences->trigger();
    EXPECT_EQ(preferencesShown, 1);
    EXPECT_EQ(preferencesParent, &owner);

    EXPECT_FALSE(m_window->addPreferencesAction(QPointer<QMenu>(), [] {}));
    m_window->addQuitAction(QPointer<QMenu>());
}

TEST_F(ApplicationMenusTest, QuitClosesTheViews)
{
    QPointer<TitledView> view = addView(QStringLiteral("Trace View"), QStringLiteral("a.otf2"));
    QMenu menu;
    m_window->addQuitAction(&menu);
    menu.actions().last()->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(view);
}

// At start the release notes come once after an update, never again.
TEST_F(ApplicationMenusTest, ReleaseNotesAtStartOnlyOnceAfterAnUpdate)
{
    const auto notesShown = [] {
        int shown = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            shown += widget->inherits("WhatsNewDialog") && widget->isVisible() ? 1 : 0;
        return shown;
    };
    m_settings.latestVersion = QStringLiteral("1.0");
    m_window->openWhatsNewOnVersion();
    EXPECT_EQ(notesShown(), 1);
    EXPECT_NE(m_settings.latestVersion.value(), QStringLiteral("1.0"));
    m_window->openWhatsNewOnVersion();
    EXPECT_EQ(notesShown(), 1);
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("WhatsNewDialog"))
            delete widget;
    }
}

struct WindowEntryRow {
    const char* name;
    int index;
    const char* text;
};

class WindowMenuNumbering : public ApplicationMenusTest, public testing::WithParamInterface<WindowEntryRow> { };

TEST_P(WindowMenuNumbering, OnlyTheFirstTenHaveAccelerators)
{
    for (int number = 1; number <= 12; ++number)
        addView(QStringLiteral("Trace View"), QStringLiteral("t%1.otf2").arg(number));
    QMenu menu;
    m_window->fillWindowMenu(&menu);
    const QStringList texts = textsOf(menu);
    ASSERT_EQ(texts.size(), 12 + 2);
    EXPECT_EQ(texts[GetParam().index], QLatin1String(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Entries, WindowMenuNumbering,
    testing::Values(WindowEntryRow { "First", 0, "&1: Trace View - t1.otf2" },
        WindowEntryRow { "Ninth", 8, "&9: Trace View - t9.otf2" },
        WindowEntryRow { "Tenth", 9, "&0: Trace View - t10.otf2" },
        WindowEntryRow { "Eleventh", 10, "Trace View - t11.otf2" },
        WindowEntryRow { "Twelfth", 11, "Trace View - t12.otf2" }, WindowEntryRow { "Separator", 12, "-" },
        WindowEntryRow { "CloseAll", 13, "Close &All" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ApplicationMenusTest, WindowMenuListsLiveViewsWithTheirDuplicateNumber)
{
    addView(QStringLiteral("Trace View"), QStringLiteral("a.otf2"));
    TitledView* gone = addView(QStringLiteral("Trace View"), QStringLiteral("b.otf2"));
    addView(QStringLiteral("Trace View"), QStringLiteral("a.otf2"), 2);
    addView(QStringLiteral("Master Timeline"), QStringLiteral("a.otf2"), 0);
    delete gone;

    QMenu submenu(QStringLiteral("Displays"));
    QAction own(QStringLiteral("Tile"));
    QMenu menu;
    m_window->fillWindowMenu(&menu, &submenu, &own);
    EXPECT_EQ(textsOf(menu),
        QStringList({ "Displays", "Tile", "-", "&1: Trace View - a.otf2", "&2: Trace View - a.otf2 (2)",
            "&3: Master Timeline - a.otf2", "-", "Close &All" }));
    EXPECT_TRUE(menu.menuAction()->isEnabled());
}

TEST_F(ApplicationMenusTest, WindowEntryActivatesOnlyALiveView)
{
    QPointer<TitledView> first = addView(QStringLiteral("Trace View"), QStringLiteral("a.otf2"));
    QPointer<TitledView> second = addView(QStringLiteral("Trace View"), QStringLiteral("b.otf2"));
    first->show();
    second->show();
    first->showMinimized();
    QMenu menu;
    m_window->fillWindowMenu(&menu);
    menu.actions()[0]->trigger();
    EXPECT_FALSE(first->isMinimized());

    // The menu was not refilled since: the entry of a closed view is inert.
    delete second.data();
    menu.actions()[1]->trigger();
    EXPECT_TRUE(first);
}

TEST_F(ApplicationMenusTest, WindowMenuOfAnotherWindowFollowsTheViews)
{
    auto* window = new WindowWithMenu;
    m_window->registerOpenWidget(window);
    m_window->updateWindowMenus();
    QPointer<QMenu> menu = window->windowMenu();
    EXPECT_EQ(textsOf(*menu), QStringList({ "Close &All" }));
    EXPECT_FALSE(menu->menuAction()->isEnabled());

    QPointer<TitledView> view = addView(QStringLiteral("Trace View"), QStringLiteral("a.otf2"));
    EXPECT_EQ(textsOf(*menu), QStringList({ "&1: Trace View - a.otf2", "-", "Close &All" }));
    EXPECT_TRUE(menu->menuAction()->isEnabled());

    delete view.data();
    EXPECT_FALSE(menu->menuAction()->isEnabled());
    delete window;
}

TEST_F(ApplicationMenusTest, HelpMenuOffersTheManualOnlyWhenThereIsOne)
{
    m_window->setManualLookup([] { return QString(); });
    QMenu without;
    m_window->addHelpMenu(&without);
    EXPECT_EQ(textsOf(without), QStringList({ "&What's New", "&Check for Updates", "&About Orvane" }));

    m_window->setManualLookup([] { return QStringLiteral("/doc/manual/index.html"); });
    QMenu with;
    m_window->addHelpMenu(&with);
    EXPECT_EQ(
        textsOf(with), QStringList({ "&What's New", "&Check for Updates", "Open User &Manual", "&About Orvane" }));
    EXPECT_EQ(with.actions()[2]->data().toString(), QStringLiteral("/doc/manual/index.html"));
    for (const QAction* action : with.actions())
        EXPECT_TRUE(action->shortcut().isEmpty()) << action->text().toStdString();
}

TEST_F(ApplicationMenusTest, HelpEntriesOpenTheirDialogs)
{
    m_window->setManualLookup([] { return QString(); });
    QMenu menu;
    m_window->addHelpMenu(&menu);
    const auto visibleDialogs = [](const char* className) {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            count += widget->isVisible() && widget->inherits(className);
        return count;
    };
    menu.actions()[2]->trigger();
    menu.actions()[2]->trigger();
    // A fresh about box each time.
    EXPECT_EQ(visibleDialogs("AboutDialog"), 2);
    menu.actions()[0]->trigger();
    EXPECT_EQ(visibleDialogs("WhatsNewDialog"), 1);
    // Without an address the update check says so.
    menu.actions()[1]->trigger();
    EXPECT_EQ(m_window->versionCheck()->outcome(), VersionCheck::Outcome::Off);
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("AboutDialog") || widget->inherits("WhatsNewDialog"))
            widget->close();
    }
}

// The desktop opener is a script on PATH that writes down what it got.
TEST_F(ApplicationMenusTest, ManualOpensDetachedWithoutRemoteBrowserReuse)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString record = folder.filePath(QStringLiteral("record"));
    const QString manual = folder.filePath(QStringLiteral("Manual.pdf"));
    QFile(manual).open(QIODevice::WriteOnly);
    QFile opener(folder.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    opener.write(
        QStringLiteral("#!/bin/sh\nprintf '%s|%s\\n' \"$*\" \"$MOZ_NO_REMOTE\" > '%1.tmp' && mv '%1.tmp' '%1'\n")
            .arg(record)
            .toUtf8());
    opener.close();
    opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    const QByteArray noRemote = qgetenv("MOZ_NO_REMOTE");
    qputenv("PATH", QFile::encodeName(folder.path()) + ':' + path);

    m_window->setManualLookup([&manual] { return manual; });
    QMenu menu;
    m_window->addHelpMenu(&menu);
    menu.actions()[2]->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(record); }, 10000));
    QFile written(record);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), (manual + QStringLiteral("|1\n")).toUtf8());
    // Only the opener's environment has it.
    EXPECT_EQ(qgetenv("MOZ_NO_REMOTE"), noRemote);

    // A manual that has gone since the menu was built is not opened.
    QFile::remove(record);
    QFile::remove(manual);
    menu.actions()[2]->trigger();
    qputenv("PATH", path);
    EXPECT_FALSE(QFile::exists(record));
}

} // namespace
