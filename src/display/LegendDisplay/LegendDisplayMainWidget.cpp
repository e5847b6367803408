#include "display/LegendDisplay/LegendDisplayMainWidget.h"

#include "display/LegendDisplay/LegendWidget.h"

#include <QVBoxLayout>

namespace {

// The trace's functions were regrouped.
constexpr int functionsRegrouped = 16;

} // namespace

LegendDisplayMainWidget::LegendDisplayMainWidget(DisplaySettings& settings, QWidget* parent)
    : DisplayWidget(settings, parent)
    , m_legend(new LegendWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_legend);
}

void LegendDisplayMainWidget::handleChange(int kind, const QVariant& data)
{
    (void)data;
    if (kind == functionsRegrouped && m_legend)
        m_legend->setupTree();
}

void LegendDisplayMainWidget::setTraceDb(TraceDb* traceDb)
{
    DisplayWidget::setTraceDb(traceDb);
    if (m_legend)
        m_legend->setTraceDb(traceDb);
}

void LegendDisplayMainWidget::clearSelection()
{
    if (m_legend)
        m_legend->clearSelection();
}
