#pragma once

#include "display/shared/DisplayPluginInterface.h"
#include "display/shared/InfoItem.h"

#include <QList>
#include <QObject>
#include <QPointer>

// The common display object of the chart displays: it forwards the plug-in
// interface to its main widget and answers a fallback once the widget is
// gone. A concrete display owns its settings and adds its constants and its
// factory; its main widget is built without parent and owned here.
class BaseDisplay : public QObject, public DisplayPluginInterface {
    Q_OBJECT
    Q_INTERFACES(DisplayPluginInterface)

public:
    BaseDisplay();
    ~BaseDisplay() override;

    QObject* object() override { return this; }
    bool isUndocked() const override;
    void setUndocked(bool undocked) override;
    QWidget* widget() const override;
    DisplayWidget* displayWidget() const override;
    QString dropText(int kind, const QVariant& data, const QString& text) const override;
    bool acceptsDrop(int kind, const QVariant& data) const override;
    void notifyChange(int kind, const QVariant& data) override;
    void setStatusBar(QObject* statusBar) override;
    void setTraceDb(TraceDb* traceDb) override;
    TraceDb* traceDb() const override { return m_traceDb; }
    int requestedLabelWidth() const override;

    // Takes the widget over (it must have no parent yet); the previous one
    // is disconnected and deleted first.
    void setWidget(DisplayWidget* widget);

signals:
    void attached() override;
    void detached() override;
    // The rows belong to the receiver.
    void showContextInformation(QList<InfoItem*> infoItemsToShow, bool openNewInfoTab);

private:
    // Rows that no receiver takes would leak; they are deleted instead.
    void forwardContextInformation(const QList<InfoItem*>& items, bool openNewInfoTab);

    TraceDb* m_traceDb = nullptr;
    bool m_undocked = false;
    QPointer<DisplayWidget> m_widget;
};
