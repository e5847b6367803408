// The trace view's chart area: its display layout, and saving and restoring
// the arrangement of displays with the trace's layout settings.

#include "view/TraceView.h"

#include "view/DisplayLayout.h"
#include "view/DisplayLayoutRestoreContext.h"

#include "display/shared/DisplayPluginInterface.h"
#include "remote/RemoteAccess.h"
#include "settings/GeneralSettings.h"
#include "settings/LayoutSettings.h"
#include "settings/TraceSettings.h"
#include "shared/trace/TraceDb.h"
#include "shared/trace/TraceDbImpl.h"
#include "view/TimelineContainerInterface.h"

#include <QDebug>
#include <QMenu>

#include <QVBoxLayout>

void TraceView::setupDisplayLayout()
{
    m_centralArea = new QWidget(this);
    auto* layout = new QVBoxLayout(m_centralArea);
    layout->setContentsMargins(0, 0, 0, 0);
    m_displayLayout = new DisplayLayout(m_layoutSettings);
    // Copies dropped with Ctrl open as any display of this view.
    QPointer<TraceView> self(this);
    m_displayLayout->setDisplayOpener([self](std::unique_ptr<DisplayPluginInterface> display, TraceDb* trace,
                                          const QList<DisplayLayoutItemPosition>& positions) {
        if (!self || !display)
            return;
        self->openDisplay(display.release(), trace ? trace : self->m_traceDb.get(), positions);
    });
    layout->addWidget(m_displayLayout->widget(), 1);
    setCentralWidget(m_centralArea);
}

void TraceView::saveLayoutSettings()
{
    if (!m_restoring && !isMaximized() && isVisible()) {
        m_layoutSettings->setPosition(pos());
        m_layoutSettings->setSize(size());
    }
    m_layoutSettings->setSingleDisplayStates(saveSingleDisplayStates());
    m_layoutSettings->setToolBarState(saveState(0));
    if (m_displayLayout) {
        m_layoutSettings->setGeneralLayoutState(m_displayLayout->saveState([](DisplayPluginInterface* container) {
            TimelineContainerInterface* inner = timelineContainerOf(container);
            return inner ? inner->saveContainerState() : QVariantHash();
        }));
    }
}

bool TraceView::restoreDisplayLayout(const QVariantHash& state, QString* problem)
{
    DisplayLayout::RestoreResult result = m_displayLayout->restoreState(state, layoutRestoreContext(m_traceDb.get()));
    if (!result.restored) {
        if (problem)
            *problem = result.problem;
        return false;
    }
    // The rebuilt tree has a frame of its own.
    if (auto* layout = qobject_cast<QVBoxLayout*>(m_centralArea->layout())) {
        if (QWidget* frame = m_displayLayout->widget(); frame && frame->parentWidget() != m_centralArea)
            layout->addWidget(frame, 1);
    }
    adoptRestoredDisplays(std::move(result.displays), m_traceDb.get());
    return true;
}

void TraceView::restoreLayout()
{
    const bool restoring = m_restoring;
    m_restoring = true;
    if (!m_layoutSettings->toolBarState().isEmpty())
        restoreState(m_layoutSettings->toolBarState(), 0);
    // The displays about to be built read the stored filters and colours.
    TraceDbImpl* impl = m_traceDb->impl();
    impl->restoreFilterSelections();
    impl->regroupStates();

    QString problem;
    if (!restoreDisplayLayout(m_layoutSettings->generalLayoutState(), &problem)) {
        qWarning().noquote() << problem;
        if (!m_layoutProblemShown) {
            m_layoutProblemShown = true;
            showCritical(tr("Display Layout"), problem);
        }
        restoreDisplayLayout(
            m_layoutSettings->defaultState().value(QStringLiteral("generalLayoutState")).toHash(), nullptr);
    }
    restoreSingleDisplayStates(m_layoutSettings->singleDisplayStates());
    adoptDisplaysOutsideLayout(m_traceDb.get());
    connect(m_traceDb.get(), &TraceDb::numberOfRequestsChanged, this, &BaseTraceView::updatePendingTransactions,
        Qt::UniqueConnection);

    // The displays just built follow the stored zoom and label column.
    if (const TimeRange zoom = traceSettings()->general().zoom(); zoom.end - zoom.begin > 0) {
        impl->setZoom(zoom.begin, zoom.end);
        impl->notifyDisplays(0, {});
    }
    if (const int width = m_layoutSettings->labelColumnWidth(); width >= 0)
        impl->notifyDisplays(3, width);
    // Remote control may address the session and its displays from now on.
    RemoteAccess::instance()->registerSession(sessionId());

    for (const QPointer<QMenu>& menu : { m_fileMenu, m_editMenu, m_chartMenu, m_traceMenu }) {
        if (menu)
            menu->setEnabled(true);
    }
    m_layoutSettings->setModified(false);
    m_restoring = restoring;
}
