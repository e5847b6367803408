#include "view/BaseTraceView.h"

#include "view/ViewHost.h"

#include "display/shared/DisplayPluginInterface.h"

#include <QFontMetrics>
#include <QProgressBar>
#include <QStatusBar>
#include <QUndoStack>

BaseTraceView::BaseTraceView(
    ViewHost* host, std::vector<DisplayPluginInterface*> prototypes, ApplicationSettings* applicationSettings)
    : BaseView(
        host ? qobject_cast<QWidget*>(host->hostObject()) : nullptr, host, std::move(prototypes), applicationSettings)
    , m_undoStack(new QUndoStack(this))
{
    m_pendingTransactionsBar = new QProgressBar(this);
    m_pendingTransactionsBar->setMinimum(0);
    m_pendingTransactionsBar->setMaximum(1);
    m_pendingTransactionsBar->setMaximumWidth(300);
    m_pendingTransactionsBar->setAttribute(Qt::WA_MacSmallSize);
    m_pendingTransactionsBar->setMaximumHeight(QFontMetrics(statusBar()->font()).height());
    m_pendingTransactionsBar->setTextVisible(false);
    m_pendingTransactionsBar->hide();
    statusBar()->addPermanentWidget(m_pendingTransactionsBar, 0);

    // The context view, when its kind is registered; the view owns it.
    if (DisplayPluginInterface* prototype = displayPlugin(QStringLiteral("ContextInformationDisplay"))) {
        std::unique_ptr<DisplayPluginInterface> contextView = prototype->createDisplay();
        if (contextView && contextView->object()) {
            contextView->object()->setParent(this);
            m_contextView = contextView.release()->object();
        }
    }
}

BaseTraceView::~BaseTraceView() = default;

void BaseTraceView::openDisplay(
    DisplayPluginInterface* display, TraceDb* traceDb, const QList<DisplayLayoutItemPosition>& positionStack)
{
    // Placing displays comes with the display registry.
    (void)display;
    (void)traceDb;
    (void)positionStack;
}

QSet<DisplayPluginInterface*> BaseTraceView::displays() const
{
    // Filled by the display registry.
    return {};
}

void BaseTraceView::updateWindowMenu()
{
    const QPointer<QAction> logo = logoDisplayAction();
    if (ViewHost* owner = host())
        owner->fillWindowMenu(m_windowMenu, m_toolbarsMenu, logo);
}
