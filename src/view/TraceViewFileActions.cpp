// The trace view's File menu and the two operations that make a new view of
// the same trace: reopening and cloning.
#include "view/TraceView.h"

#include "view/TraceViewRemoteAccess.h"
#include "view/ViewHost.h"

#include "display/shared/DisplayPluginInterface.h"
#include "settings/GeneralSettings.h"
#include "shared/ServerConnection.h"
#include "shared/TransactionalServerConnection.h"
#include "shared/trace/TraceDb.h"
#include "shared/trace/TraceDbImpl.h"
#include "socket/BaseSocket.h"

#include <QAction>
#include <QBrush>
#include <QCloseEvent>
#include <QDialog>
#include <QEvent>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QPalette>
#include <QTimer>
#include <QToolBar>

namespace {

// The open dialog's page for comparison sessions.
constexpr int comparisonSessionPage = 3;

QAction* addFileAction(QMenu* menu, const QString& text, const QString& icon, const QKeySequence& shortcut = {})
{
    QAction* action = menu->addAction(QIcon(icon), text);
    action->setShortcut(shortcut);
    return action;
}

} // namespace

void TraceView::addFileActions(const QPointer<QMenu>& fileMenu)
{
    if (!fileMenu)
        return;
    ViewHost* owner = host();
    TraceDbImpl* impl = m_traceDb->impl();
    const bool loaded = impl->isTraceLoaded();
    if (owner)
        m_recentTracesMenu = owner->addOpenActions(fileMenu);

    QAction* reopen = addFileAction(fileMenu, tr("&Reopen"), QStringLiteral(":/icons/menus/reload.png"), Qt::Key_F5);
    connect(reopen, &QAction::triggered, this, &TraceView::reloadTraceSlot);
    QAction* clone = addFileAction(fileMenu, tr("Clone"), QStringLiteral(":/icons/menus/clone.png"), Qt::Key_F6);
    connect(clone, &QAction::triggered, this, &TraceView::cloneTraceViewSlot);
    QAction* close
        = addFileAction(fileMenu, tr("&Close"), QStringLiteral(":/icons/menus/close.png"), QKeySequence::Close);
    connect(close, &QAction::triggered, this, &BaseView::closeMe);
    fileMenu->addSeparator();

    QAction* comparison = addFileAction(
        fileMenu, tr("&New Comparison Session..."), QStringLiteral(":/icons/menus/new_comparison_view.png"));
    connect(comparison, &QAction::triggered, this, [this] {
        if (ViewHost* current = host())
            current->showOpenTraceDialog(comparisonSessionPage, nullptr);
    });
    fileMenu->addSeparator();

    QPointer<QAction> preferences;
    if (owner) {
        preferences = owner->addPreferencesAction(fileMenu, [view = QPointer<TraceView>(this)] {
            if (view)
                view->viewPreferences();
        });
    }
    QAction* save = addFileAction(
        fileMenu, tr("&Save Preferences"), QStringLiteral(":/icons/menus/preferences-save.png"), QKeySequence::Save);
    connect(save, &QAction::triggered, this, &BaseView::saveSettings);
    QAction* import
        = addFileAction(fileMenu, tr("&Import Preferences..."), QStringLiteral(":/icons/menus/preferences-import.png"));
    connect(import, &QAction::triggered, this, [this] {
        if (TraceSettings* settings = traceSettings())
            settings->importPreferences(this, {});
    });
    QAction* exportAction = addFileAction(fileMenu, tr("&Export Preferences..."),
        QStringLiteral(":/icons/menus/preferences-export.png"), QKeySequence::SaveAs);
    connect(exportAction, &QAction::triggered, this, &TraceView::exportPreferencesSlot);
    fileMenu->addSeparator();

    for (QAction* action : { reopen, clone, save, import, exportAction })
        action->setEnabled(loaded);
    if (preferences)
        preferences->setEnabled(loaded);

    // Only a server of its own can be shut down, never the internal one.
    const bool namedServer = loaded && !m_traceDb->serverConfiguration().server.isEmpty();
    QAction* shutdown
        = addFileAction(fileMenu, tr("&Shutdown Server..."), QStringLiteral(":/icons/menus/server-shutdown.png"));
    connect(shutdown, &QAction::triggered, this, &TraceView::shutdownServerSlot);
    shutdown->setVisible(namedServer);
    shutdown->setEnabled(namedServer);
    fileMenu->addSeparator()->setVisible(namedServer);

    if (owner)
        owner->addQuitAction(fileMenu);
}

void TraceView::exportPreferencesSlot()
{
    // The arrangement travels with the exported preferences.
    saveLayoutSettings();
    if (TraceSettings* settings = traceSettings())
        settings->exportPreferences(this);
}

void TraceView::reloadTraceSlot()
{
    saveLayoutSettings();
    TraceDbImpl* impl = m_traceDb->impl();
    const QByteArray settings = traceSettings()->toVariantMap(true, true);
    const TimeRange partialRange = traceSettings()->general().partialLoadedTimeRange();
    const QVariantHash partialGeneral = traceSettings()->general().saveState();

    std::shared_ptr<TransactionalServerConnection> connection = impl->closeTrace();
    if (!connection)
        return;
    LoadedTraceInfo info;
    if (const std::shared_ptr<ServerConnection>& server = connection->serverConnection()) {
        info.server = server->configuration();
        if (const std::shared_ptr<BaseSocket>& socket = server->socket())
            socket->assignNewId();
    }
    info.path = m_fileName;
    info.loadPartially = m_loadPartially;

    // The remote-control session goes on in the new view: this view's end
    // must not close it.
    const uint id = sessionId();
    if (m_remoteAccess)
        m_remoteAccess->handOver();
    auto* view = new TraceView(host(), std::move(connection), displayPrototypes(), applicationSettings(), id, settings);
    // A part of the trace asked for by remote control is the part reloaded.
    view->m_requestedTimeRange = m_requestedTimeRange;
    if (m_loadPartially) {
        view->m_partialTimeRange = { partialRange.begin, partialRange.end };
        view->m_partialGeneralSettings = partialGeneral;
    }
    view->openTrace(info);
    // The settings went to the new view, which asks about them when it
    // closes; this one closes without asking.
    setCloseConfirmed(true);
    close();
}

void TraceView::cloneTraceViewSlot()
{
    saveLayoutSettings();
    auto* view = new TraceView(*this);
    view->finishLoading();
    view->applyWindowGeometry();
    view->restoreLayout();
}

void TraceView::closeEvent(QCloseEvent* event)
{
    if (!isVisible())
        return;
    TraceSettings* settings = traceSettings();
    if (settings->isBusy()) {
        // Closed once the file has been written; a failed save keeps the
        // window, so that nothing is lost unasked.
        connect(settings, &TraceSettings::saved, this, [this](TraceSettings::SaveState state) {
            if (state == TraceSettings::Success)
                close();
        });
        event->ignore();
        return;
    }
    // Closing the application has asked about every view already.
    if (!m_traceDb->impl()->isTraceLoaded() || isCloseConfirmed() || closeWithoutAsking()) {
        BaseTraceView::closeEvent(event);
        return;
    }
    event->ignore();
    ViewHost* owner = host();
    QDialog* question = owner ? owner->askToSaveTraceSettings({ QPointer<ViewWindow>(this) }) : nullptr;
    if (!question) {
        QTimer::singleShot(0, this, &TraceView::closeConfirmed);
        return;
    }
    question->setParent(this, question->windowFlags());
    connect(question, &QDialog::accepted, this, &TraceView::closeConfirmed);
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->open();
}

void TraceView::closeConfirmed()
{
    setCloseConfirmed(true);
    close();
}

bool TraceView::event(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        m_traceDb->impl()->setBackgroundBrush(QBrush(palette().color(QPalette::Base)));
        // The icons pick their dark or light variant from the palette.
        QList<QAction*> actions;
        if (m_displaysToolBar)
            actions += m_displaysToolBar->actions();
        if (m_chartMenu)
            actions += m_chartMenu->actions();
        for (QAction* action : std::as_const(actions)) {
            const auto* plugin = qobject_cast<DisplayPluginInterface*>(action->parent());
            if (plugin
                && (plugin->layoutKind() == DisplayPluginInterface::ChartLayout
                    || plugin->layoutKind() == DisplayPluginInterface::TimelineLayout))
                action->setIcon(plugin->icon());
        }
        // The trace colour squares follow the palette too.
        if (m_traceMenu) {
            m_traceMenu->clear();
            addTraceActions();
        }
    }
    return BaseTraceView::event(event);
}
