// The menu-building operations of MainWindow: the entries that every
// top-level window's menu bar shares, and keeping them current.
#include "MainWindow.h"

#include "AboutDialog.h"
#include "ToolsMenu.h"
#include "UserManual.h"
#include "VersionCheck.h"
#include "WhatsNewCheck.h"
#include "WhatsNewDialog.h"

#include "remote/RemoteControlBus.h"
#include "settings/ApplicationSettings.h"
#include "widgets/ViewWindow.h"
#include "widgets/WindowMenuOwner.h"

#include <QAction>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>

namespace {

// The most recent traces a recent trace menu lists; "More..." reaches all.
constexpr int maxRecentMenuEntries = 12;

// The pages of the open dialog.
constexpr int recentPage = 0;
constexpr int localPage = 1;
constexpr int remotePage = 2;

QKeySequence shortcutOf(const char* text)
{
    return QKeySequence::fromString(QLatin1String(text), QKeySequence::NativeText);
}

// From the desktop's icon theme; without one the entries have no icon.
QIcon menuIcon(const char* themeName)
{
    return QIcon::fromTheme(QLatin1String(themeName));
}

QIcon programMenuIcon()
{
    return QIcon(QStringLiteral(":/icons/menus/orvane_menu_icon.png"));
}

// "&1: " to "&9: ", "&0: " for the tenth entry, nothing from the eleventh.
QString windowEntryPrefix(int number)
{
    if (number >= 1 && number <= 9)
        return QStringLiteral("&%1: ").arg(number);
    if (number == 10)
        return QStringLiteral("&0: ");
    return {};
}

QString windowEntryText(int number, const ViewWindow& view)
{
    const QString suffix
        = view.duplicateNumber() != 0 ? QStringLiteral(" (%1)").arg(view.duplicateNumber()) : QString();
    return QStringLiteral("%1%2 - %3%4").arg(windowEntryPrefix(number), view.kindText(), view.nameText(), suffix);
}

} // namespace

void MainWindow::addSeparatorIfNeeded(const QPointer<QMenu>& menu)
{
    if (!menu)
        return;
    const QList<QAction*> actions = menu->actions();
    if (actions.isEmpty() || actions.last()->isSeparator())
        return;
    menu->addSeparator();
}

QPointer<QMenu> MainWindow::addOpenActions(QMenu* menu)
{
    QAction* open = menu->addAction(menuIcon("document-open"), tr("&Open..."));
    open->setShortcut(shortcutOf("Ctrl+O"));
    connect(open, &QAction::triggered, this, [this] { showOpenTraceDialog(localPage, nullptr); });

    QAction* openRemote = menu->addAction(menuIcon("network-server"), tr("Open Remote..."));
    openRemote->setShortcut(shortcutOf("Ctrl+Shift+O"));
    connect(openRemote, &QAction::triggered, this, [this] { showOpenTraceDialog(remotePage, nullptr); });

    QPointer<QMenu> recent = menu->addMenu(menuIcon("document-open-recent"), tr("Open Recent"));
    m_recentMenus.removeIf([](const QPointer<QMenu>& entry) { return entry.isNull(); });
    m_recentMenus.append(recent);
    fillRecentMenu(recent);
    return recent;
}

void MainWindow::fillRecentMenu(const QPointer<QMenu>& menu)
{
    if (!menu)
        return;
    menu->clear();
    int listed = 0;
    for (const LoadedTraceInfo& trace : m_settings->recentTraceFiles()) {
        if (listed == maxRecentMenuEntries)
            break;
        QAction* entry = menu->addAction(trace.icon(), trace.locationText());
        entry->setToolTip(trace.displayText());
        entry->setData(trace.toVariant());
        // A copy: later changes of the list do not change what this opens.
        connect(entry, &QAction::triggered, this, [this, trace] { openTraceRequest({ trace, false, {} }); });
        ++listed;
    }
    QAction* more = menu->addAction(tr("More..."));
    connect(more, &QAction::triggered, this, [this] { showOpenTraceDialog(recentPage, nullptr); });
    menu->addSeparator();
    QAction* clear = menu->addAction(tr("Clear List"));
    clear->setEnabled(listed > 0);
    connect(clear, &QAction::triggered, this, &MainWindow::clearRecentListSlot);
}

void MainWindow::refreshRecentMenus()
{
    m_recentMenus.removeIf([](const QPointer<QMenu>& entry) { return entry.isNull(); });
    // A copy: filling a menu must not change the list being walked.
    const QList<QPointer<QMenu>> menus = m_recentMenus;
    for (const QPointer<QMenu>& menu : menus)
        fillRecentMenu(menu);
}

void MainWindow::clearRecentListSlot()
{
    m_settings->clearRecentTraceFiles();
    refreshRecentMenus();
}

QPointer<QAction> MainWindow::addPreferencesAction(const QPointer<QMenu>& menu, std::function<void()> action)
{
    if (!menu)
        return nullptr;
    addSeparatorIfNeeded(menu);
    QAction* preferences = menu->addAction(menuIcon("preferences-system"), tr("&Preferences..."));
    // Bound to the menu: the function may refer to the menu's window.
    connect(preferences, &QAction::triggered, menu, [action = std::move(action)] {
        if (action)
            action();
    });
    return preferences;
}

void MainWindow::viewPreferences(QWidget* parent)
{
    if (!m_preferencesOpener) {
        qWarning("No preferences dialog can be shown in this program");
        return;
    }
    m_preferencesOpener(parent);
}

void MainWindow::addQuitAction(const QPointer<QMenu>& menu)
{
    if (!menu)
        return;
    addSeparatorIfNeeded(menu);
    QAction* quit = menu->addAction(menuIcon("application-exit"), tr("&Quit Orvane"));
    connect(quit, &QAction::triggered, this,
        [this, quit = QPointer<QAction>(quit)] { closeApplication(quit && quit->isChecked()); });
}

QMenu* MainWindow::addToolsMenu(QMenuBar* menuBar, TraceDb* trace)
{
    return ToolsMenu::addTo(menuBar, trace);
}

void MainWindow::fillWindowMenu(
    const QPointer<QMenu>& menu, const QPointer<QMenu>& submenu, const QPointer<QAction>& action)
{
    if (!menu)
        return;
    menu->clear();
    if (submenu)
        menu->addMenu(submenu);
    if (action)
        menu->addAction(action);
    addSeparatorIfNeeded(menu);

    int listed = 0;
    for (const QPointer<ViewWindow>& view : std::as_const(m_views)) {
        if (!view)
            continue;
        ++listed;
        QAction* entry = menu->addAction(view->windowIcon(), windowEntryText(listed, *view));
        // A view closed meanwhile is null here and ignored.
        connect(entry, &QAction::triggered, this, [this, view] { activateSubWindow(view.data()); });
    }

    addSeparatorIfNeeded(menu);
    QAction* closeAll = menu->addAction(menuIcon("window-close"), tr("Close &All"));
    connect(closeAll, &QAction::triggered, this, [this] { closeAllSubWindows({}); });
    menu->menuAction()->setEnabled(listed > 0);
}

void MainWindow::updateOwnedWindowMenus()
{
    for (const QPointer<QWidget>& widget : m_openWidgets) {
        if (const auto* owner = dynamic_cast<const WindowMenuOwner*>(widget.data()))
            fillWindowMenu(owner->windowMenu());
    }
}

VersionCheck* MainWindow::versionCheck() const
{
    return m_versionCheck;
}

void MainWindow::addHelpMenu(QMenu* menu)
{
    QAction* whatsNewEntry = menu->addAction(programMenuIcon(), tr("&What's New"));
    connect(whatsNewEntry, &QAction::triggered, this, &MainWindow::whatsNew);

    QAction* update = menu->addAction(menuIcon("system-software-update"), tr("&Check for Updates"));
    connect(update, &QAction::triggered, this, [this] {
        if (m_versionCheck)
            m_versionCheck->check();
    });

    if (const QString manual = m_manualLookup ? m_manualLookup() : UserManual::find(); !manual.isEmpty()) {
        QAction* manualEntry = menu->addAction(tr("Open User &Manual"));
        manualEntry->setData(manual);
        connect(manualEntry, &QAction::triggered, this, &MainWindow::showManual);
    }

    QAction* about = menu->addAction(programMenuIcon(), tr("&About Orvane"));
    connect(about, &QAction::triggered, this, &MainWindow::helpAbout);
}

void MainWindow::showManual()
{
    const auto* action = qobject_cast<const QAction*>(sender());
    if (!action)
        return;
    const QString path = action->data().toString();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    // Only the opener's environment gets the variable: changing the
    // program's own would race the server threads reading it.
    QProcessEnvironment environment = RemoteControlBus::childEnvironment();
    environment.insert(QStringLiteral("MOZ_NO_REMOTE"), QStringLiteral("1"));
    QProcess opener;
    opener.setProgram(QStringLiteral("xdg-open"));
    opener.setArguments({ path });
    opener.setProcessEnvironment(environment);
    opener.startDetached();
}

void MainWindow::helpAbout()
{
    auto* dialog = new AboutDialog();
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
}

void MainWindow::openWhatsNewOnVersion()
{
    ::openWhatsNewOnVersion(*m_settings, [this] { whatsNew(); });
}

void MainWindow::whatsNew()
{
    auto* dialog = new WhatsNewDialog(m_settings);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
}
