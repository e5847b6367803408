// The trace view's chart area: its display layout, and saving and restoring
// the arrangement of displays with the trace's layout settings.

#include "view/TraceView.h"

#include "view/DisplayLayout.h"

#include "display/shared/DisplayPluginInterface.h"
#include "settings/LayoutSettings.h"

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
