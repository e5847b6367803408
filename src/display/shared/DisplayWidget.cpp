#include "display/shared/DisplayWidget.h"

#include "display/shared/DisplayPluginInterface.h"
#include "display/shared/InfoDisplay.h"
#include "display/shared/TraceAccessors.h"

#include "settings/DisplaySettings.h"
#include "shared/trace/TraceDb.h"
#include "widgets/DisplayStatusWidget.h"

#include <QApplication>
#include <QDebug>
#include <QMetaMethod>
#include <QStatusBar>
#include <QTimer>

namespace {

// The status overlay of the performance radar keeps its own margin.
constexpr int radarDisplayNumber = 103;

} // namespace

DisplayWidget::DisplayWidget(DisplaySettings& settings, QWidget* parent)
    : QWidget(parent)
    , m_settings(&settings)
    , m_requestTimer(new QTimer(this))
    , m_statusWidget(new DisplayStatusWidget(this))
{
    m_statusWidget->hide();
    m_requestTimer->setInterval(requestDelayMs);
    m_requestTimer->setSingleShot(true);
    connect(m_requestTimer, &QTimer::timeout, this, [this] {
        m_requestTimer->setInterval(requestDelayMs);
        sendTransaction();
    });
    installEventFilter(&m_trackButtonRelease);
}

DisplayWidget::~DisplayWidget()
{
    removeEventFilter(&m_trackButtonRelease);
}

QString DisplayWidget::dropText(int kind, const QVariant& data, const QString& text) const
{
    (void)kind;
    (void)data;
    return text;
}

bool DisplayWidget::acceptsDrop(int kind, const QVariant& data) const
{
    (void)kind;
    (void)data;
    return false;
}

void DisplayWidget::handleChange(int kind, const QVariant& data)
{
    (void)kind;
    (void)data;
}

void DisplayWidget::setStatusBar(QObject* statusBar)
{
    m_statusBar = statusBar;
}

void DisplayWidget::setTraceDb(TraceDb* traceDb)
{
    if (!traceDb || traceDb == m_traceDb)
        return;
    m_traceDb = traceDb;
    applyTraceBackground();
    connect(m_settings, &DisplaySettings::restored, this, &DisplayWidget::applySettings, Qt::UniqueConnection);
}

void DisplayWidget::applyTraceBackground()
{
    if (!m_traceDb || !m_statusWidget)
        return;
    QPalette palette = m_statusWidget->palette();
    palette.setBrush(QPalette::All, QPalette::Base, displayBackgroundBrush(*m_traceDb));
    m_statusWidget->setPalette(palette);
}

void DisplayWidget::showStatusMessage(const QString& text)
{
    if (auto* bar = qobject_cast<QStatusBar*>(m_statusBar.data()))
        bar->showMessage(text);
}

void DisplayWidget::emitShowContextInformation(const QList<InfoItem*>& items)
{
    if (items.isEmpty())
        return;
    if (!m_traceDb) {
        // Nobody takes these rows over: they would leak.
        qDeleteAll(items);
        return;
    }
    QList<InfoItem*> list = items;
    if (const DisplayPluginInterface* display = parentDisplay()) {
        if (!qobject_cast<InfoDisplay*>(list.front()))
            list.prepend(new InfoDisplay(display->name()));
    } else {
        qWarning() << "Failed to find parent display";
    }
    m_emittingContextInformation = true;
    const bool openInNewTab
        = QApplication::mouseButtons().testFlag(Qt::MiddleButton) || m_trackButtonRelease.middleButton();
    const QPointer<DisplayWidget> self(this);
    TraceDb* trace = m_traceDb;
    if (isSignalConnected(QMetaMethod::fromSignal(&DisplayWidget::showContextInformation)))
        emit showContextInformation(list, openInNewTab);
    else
        qDeleteAll(list);
    trace->impl()->notifyDisplays(TraceDbImpl::MarkerSelection, QVariant(), true);
    if (self)
        m_emittingContextInformation = false;
}

DisplayPluginInterface* DisplayWidget::parentDisplay() const
{
    if (!m_traceDb)
        return nullptr;
    return dynamic_cast<DisplayPluginInterface*>(m_traceDb->impl()->displayAt(const_cast<DisplayWidget*>(this)));
}

bool DisplayWidget::acceptsLocationOrFilter(const QVariant& data) const
{
    if (!m_traceDb)
        return false;
    bool ok = false;
    const int id = data.toInt(&ok);
    if (!ok)
        return false;
    if (id < -1) {
        const auto index = static_cast<qint64>(-static_cast<qint64>(id) - 2);
        return index < static_cast<qint64>(m_traceDb->impl()->processFilters().size());
    }
    return id >= 0 && m_traceDb->context().processes.contains(id);
}

void DisplayWidget::requestUpdate()
{
    if (!m_requestTimer)
        return;
    m_requestTimer->start();
    showStatusWidget();
}

void DisplayWidget::requestUpdateSoon()
{
    if (!m_requestTimer)
        return;
    m_requestTimer->setInterval(soonRequestDelayMs);
    m_requestTimer->start();
    showStatusWidget();
}

bool DisplayWidget::isRequestPending() const
{
    return m_requestTimer && m_requestTimer->isActive();
}

void DisplayWidget::showStatusWidget()
{
    if (!m_statusWidget)
        return;
    if (const DisplayPluginInterface* display = parentDisplay()) {
        // Timelines keep their overlay clear of the chart's right margin.
        if (display->layoutKind() == DisplayPluginInterface::TimelineLayout
            && display->displayNumber() != radarDisplayNumber)
            m_statusWidget->setRightMargin(m_traceDb ? m_traceDb->impl()->labelMargin() : 0);
    }
    m_statusWidget->show();
    m_statusWidget->raise();
}

void DisplayWidget::hideStatusWidget()
{
    if (m_statusWidget)
        m_statusWidget->hide();
}

void DisplayWidget::leaveEvent(QEvent* event)
{
    if (auto* bar = qobject_cast<QStatusBar*>(m_statusBar.data()))
        bar->clearMessage();
    if (m_traceDb)
        emit m_traceDb->clearTimelineOverlayWidget();
    setCursor(Qt::ArrowCursor);
    QWidget::leaveEvent(event);
}
