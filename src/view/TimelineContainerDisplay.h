#pragma once

#include "view/TimelineContainerInterface.h"

#include "display/shared/TimelineOverlayWidget.h"

#include "display/shared/DisplayPluginInterface.h"
#include "display/shared/InfoItem.h"
#include "settings/DummyDisplaySettings.h"

#include <QObject>
#include <QPointer>

#include <memory>

class DisplayLayout;
class DisplayLayoutBaseLeaf;
class QVBoxLayout;
class TimelineScrollBar;
struct DisplayLayoutRestoreContext;

// The area of a trace view that stacks its timeline displays one above the
// other, all as wide as the area, over one time scroll bar and under one
// transparent overlay (zoom band, ruler, space line, marker spots). It has
// no requests and no settings of its own: it forwards the plug-in
// operations to the displays of its layout tree and keeps that tree's
// arrangement. The tree only splits vertically, so one time axis serves
// every display in it.
class TimelineContainerDisplay : public QObject, public DisplayPluginInterface, public TimelineContainerInterface {
    Q_OBJECT
    Q_INTERFACES(DisplayPluginInterface)

public:
    explicit TimelineContainerDisplay(LayoutSettings* layoutSettings = nullptr);
    ~TimelineContainerDisplay() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    void attached() override;
    void detached() override;
    void activate() override;
    void setStatusBar(QObject* statusBar) override;
    QObject* object() override { return this; }
    QWidget* widget() const override;
    DisplayWidget* displayWidget() const override { return nullptr; }
    std::unique_ptr<DisplayPluginInterface> createDisplay() const override;
    bool isRegularDisplay() const override { return false; }
    QIcon icon() const override;
    QString name() const override;
    // Not offered in menus or lists of display kinds: the view makes it.
    int displayNumber() const override { return unlistedDisplayNumber; }
    std::pair<float, float> relativeSize() const override { return { 0.7F, 0.7F }; }
    DisplaySettings* settings() const override { return &m_settings; }
    bool isUndocked() const override { return m_undocked; }
    void setUndocked(bool undocked) override { m_undocked = undocked; }
    void setTraceDb(TraceDb* traceDb) override;
    TraceDb* traceDb() const override { return m_traceDb; }
    bool acceptsDrop(int kind, const QVariant& data) const override;
    void notifyChange(int kind, const QVariant& data) override;

    void setLayoutSettings(LayoutSettings* settings) override;
    DisplayLayout& containerLayout() override { return *m_layout; }
    QVariantHash saveContainerState() const override;
    void restoreContainerState(const QVariantHash& state, const DisplayLayoutRestoreContext& tables) override;

    TimelineScrollBar* scrollBar() const { return m_scrollBar; }
    TimelineOverlayWidget* overlay() const { return m_overlay; }

signals:
    void showContextInformation(QList<InfoItem*> infoItemsToShow, bool openNewInfoTab);

public slots:
    void displayAttached() override;
    void displayDetached() override;

private:
    // Header controls and dragging of every leaf but except, on or off.
    void setLeafControls(bool on, DisplayLayoutBaseLeaf* except = nullptr);
    void keepVertical();
    void followTraceZoom();

    LayoutSettings* m_layoutSettings;
    TraceDb* m_traceDb = nullptr;
    QWidget* m_widget;
    QVBoxLayout* m_box = nullptr;
    std::unique_ptr<DisplayLayout> m_layout;
    QObject* m_statusBar = nullptr;
    TimelineScrollBar* m_scrollBar;
    bool m_undocked = false;
    QPointer<TimelineOverlayWidget> m_overlay;
    mutable DummyDisplaySettings m_settings;
};
