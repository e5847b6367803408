#include "display/shared/BaseDisplay.h"

#include "display/shared/DisplayWidget.h"

#include "shared/trace/TraceDb.h"

#include <QMetaMethod>

BaseDisplay::BaseDisplay() = default;

BaseDisplay::~BaseDisplay()
{
    delete m_widget.data();
}

bool BaseDisplay::isUndocked() const
{
    return m_widget ? m_widget->isUndocked() : m_undocked;
}

void BaseDisplay::setUndocked(bool undocked)
{
    if (m_widget)
        m_widget->setUndocked(undocked);
    m_undocked = undocked;
}

QWidget* BaseDisplay::widget() const
{
    return m_widget.data();
}

DisplayWidget* BaseDisplay::displayWidget() const
{
    return m_widget.data();
}

QString BaseDisplay::dropText(int kind, const QVariant& data, const QString& text) const
{
    return m_widget ? m_widget->dropText(kind, data, text) : text;
}

bool BaseDisplay::acceptsDrop(int kind, const QVariant& data) const
{
    return m_widget && m_widget->acceptsDrop(kind, data);
}

void BaseDisplay::notifyChange(int kind, const QVariant& data)
{
    if (!m_widget)
        return;
    if (kind == TraceDbImpl::MarkerSelection) {
        // The widget that made the selection keeps it.
        if (m_widget->isEmittingContextInformation())
            return;
        m_widget->clearSelection();
        if (!m_widget)
            return;
    }
    if (kind == TraceDbImpl::BackgroundColor)
        m_widget->applyTraceBackground();
    if (kind == TraceDbImpl::ZoomSettled)
        m_widget->showStatusMessage(QString());
    m_widget->handleChange(kind, data);
}

void BaseDisplay::setStatusBar(QObject* statusBar)
{
    if (m_widget)
        m_widget->setStatusBar(statusBar);
}

void BaseDisplay::setTraceDb(TraceDb* traceDb)
{
    m_traceDb = traceDb;
    if (m_widget)
        m_widget->setTraceDb(traceDb);
}

int BaseDisplay::requestedLabelWidth() const
{
    return m_widget ? m_widget->requestedLabelWidth() : 0;
}

void BaseDisplay::setWidget(DisplayWidget* widget)
{
    if (m_widget) {
        disconnect(m_widget, nullptr, this, nullptr);
        delete m_widget.data();
    }
    m_widget = widget;
    if (!m_widget)
        return;
    connect(m_widget, &DisplayWidget::showContextInformation, this, &BaseDisplay::forwardContextInformation);
    m_widget->setProperty(propertyName, QVariant::fromValue<TraceDisplayInterface*>(this));
}

void BaseDisplay::forwardContextInformation(const QList<InfoItem*>& items, bool openNewInfoTab)
{
    if (isSignalConnected(QMetaMethod::fromSignal(&BaseDisplay::showContextInformation)))
        emit showContextInformation(items, openNewInfoTab);
    else
        qDeleteAll(items);
}
