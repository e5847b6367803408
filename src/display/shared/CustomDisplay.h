#pragma once

#include "display/shared/DisplayPluginInterface.h"
#include "display/shared/InfoItem.h"

#include "settings/DummyDisplaySettings.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

// A display object around a widget that is not a display main widget (an
// undocked tab of the context view). It shows the widget and nothing else:
// no trace changes, no drops, no creation of further displays.
class CustomDisplay : public QObject, public DisplayPluginInterface {
    Q_OBJECT
    Q_INTERFACES(DisplayPluginInterface)

public:
    // Takes the widget over.
    CustomDisplay(QWidget* widget, QString title, QIcon icon);
    ~CustomDisplay() override;

    void activate() override { }
    void setTraceDb(TraceDb* traceDb) override { m_traceDb = traceDb; }
    TraceDb* traceDb() const override { return m_traceDb; }
    bool acceptsDrop(int, const QVariant&) const override { return false; }
    void notifyChange(int, const QVariant&) override { }
    void setStatusBar(QObject*) override { }
    QObject* object() override { return this; }
    QWidget* widget() const override { return m_widget.data(); }
    DisplayWidget* displayWidget() const override { return nullptr; }
    // Throws std::invalid_argument: a custom display has no kind to copy.
    std::unique_ptr<DisplayPluginInterface> createDisplay() const override;
    bool isRegularDisplay() const override { return false; }
    QIcon icon() const override { return m_icon; }
    QString name() const override;
    int displayNumber() const override { return unlistedDisplayNumber; }
    DisplaySettings* settings() const override { return &m_settings; }
    bool isUndocked() const override { return false; }
    void setUndocked(bool) override { }

signals:
    void attached() override;
    void detached() override;
    void showContextInformation(QList<InfoItem*> infoItemsToShow, bool openNewInfoTab);

private:
    TraceDb* m_traceDb = nullptr;
    QPointer<QWidget> m_widget;
    QString m_title;
    mutable DummyDisplaySettings m_settings;
    QIcon m_icon;
};
