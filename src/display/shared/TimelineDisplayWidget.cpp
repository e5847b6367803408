#include "display/shared/TimelineDisplayWidget.h"

#include "settings/DisplaySettings.h"
#include "shared/trace/HoverEnabledShortcut.h"
#include "shared/trace/TraceDb.h"
#include "shared/trace/TraceUndo.h"

#include <cmath>

TimelineDisplayWidget::TimelineDisplayWidget(DisplaySettings& settings, QWidget* parent)
    : DisplayWidget(settings, parent)
    , m_resetShortcut(new HoverEnabledShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this))
{
    connect(m_resetShortcut, &QShortcut::activated, this, &TimelineDisplayWidget::resetZoom);
    installEventFilter(m_resetShortcut);
    m_resetShortcut->setEnabled(false);
}

TimelineDisplayWidget::~TimelineDisplayWidget()
{
    removeEventFilter(m_resetShortcut);
    delete m_resetShortcut;
}

void TimelineDisplayWidget::resetZoom()
{
    if (TraceDb* trace = traceDb()) {
        const ContextData& context = trace->context();
        // The displays then hear the settled zoom.
        applyHorizontalZoom(trace, true, context.startTime, context.stopTime);
    }
}

bool TimelineDisplayWidget::isRemoteTarget(const QString& displayId, uint sessionId) const
{
    const TraceDb* trace = traceDb();
    return trace && displayId == settings().displayId() && sessionId == trace->impl()->sessionNumber();
}

void TimelineDisplayWidget::remoteSetZoom(
    const QString& start, const QString& end, const QString& numberFormat, const QString& displayId, uint sessionId)
{
    if (!isRemoteTarget(displayId, sessionId))
        return;
    bool startRead = false;
    bool endRead = false;
    double begin = start.toDouble(&startRead);
    double finish = end.toDouble(&endRead);
    if (!startRead || !endRead)
        return;
    if (numberFormat != QLatin1String("tick")) {
        const double clockPeriod = traceDb()->context().clockPeriod;
        if (!(clockPeriod > 0.0) || !std::isfinite(clockPeriod))
            return;
        begin /= clockPeriod;
        finish /= clockPeriod;
    }
    if (!std::isfinite(begin) || !std::isfinite(finish) || !(finish > begin))
        return;
    applyHorizontalZoom(traceDb(), true, begin, finish);
}

void TimelineDisplayWidget::remoteResetZoom(const QString& displayId, uint sessionId)
{
    if (isRemoteTarget(displayId, sessionId))
        resetZoom();
}
