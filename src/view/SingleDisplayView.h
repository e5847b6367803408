#pragma once

#include "view/BaseView.h"

#include <QPointer>
#include <QSet>
#include <QVariantHash>

#include <memory>

class BaseTraceView;
class QPushButton;
class QVBoxLayout;

// A window of its own for one display undocked from a trace or comparison
// view. It keeps links to the view it came from and to the display's
// trace, gives the display a menu bar and status bar, a time axis for a
// timeline display, and a corner button that docks the display again. The
// display is not owned: the owning view deletes it when the window asks to
// close it.
class SingleDisplayView : public BaseView {
    Q_OBJECT

public:
    // An empty window; the owning view puts the display in and sets it up.
    SingleDisplayView(BaseTraceView* owningView, TraceDb* trace);
    // A window rebuilt from its saved state (see saveState), set up and
    // shown; without a display when the state names none that can be made.
    SingleDisplayView(BaseTraceView* owningView, TraceDb* trace, const QVariantHash& state);
    ~SingleDisplayView() override;
    SingleDisplayView(const SingleDisplayView&) = delete;
    SingleDisplayView& operator=(const SingleDisplayView&) = delete;

    // Puts a display into the window, or with null takes the current one
    // out. A timeline display gets a time axis of the window's own, bound to
    // the window's trace unless keepTraceDb is set.
    void setDisplay(DisplayPluginInterface* display, bool keepTraceDb);
    DisplayPluginInterface* display() const { return m_display; }
    DisplayPluginInterface* timeAxis() const { return m_timeAxis.get(); }
    BaseTraceView* owningView() const;
    TraceDb* trace() const;
    QPushButton* redockButton() const { return m_redockButton; }

    // What the owning view keeps of the window in its layout settings.
    QVariantHash saveState() const;

    // Builds the menu bar.
    void addFileActions();
    // The central widget, the redock button and the layout, then the
    // display; the window's menus must exist already.
    void setUpWindow(DisplayPluginInterface* display, bool keepTraceDb);

    void displayWindowHook() override;
    void openDisplay(DisplayPluginInterface* display, TraceDb* traceDb,
        const QList<DisplayLayoutItemPosition>& positionStack) override;
    QSet<DisplayPluginInterface*> displays() const override;
    void updateWindowMenu() override;
    // The settings the trace uses: a comparison's shared ones when set.
    TraceSettings* traceSettings() const override;
    // The owning view saves; a display window never asks.
    int settingsSaveBehavior() const override { return CloseWithoutSaving; }
    void saveSettings() override { }
    DisplayPluginInterface* timeScaleDisplay() const override;

signals:
    void redockMe();
    // The window closes while it still shows a display: its owner deletes
    // the display.
    void closeDisplay();

public slots:
    void displayDeleted();
    void updateIcons();

protected:
    bool event(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void markLayoutModified();
    // The display a saved state names, made anew; null when it cannot be.
    std::unique_ptr<DisplayPluginInterface> makeDisplay(const QString& className, const QVariantHash& state) const;
    void takeDisplayOut();
    void removeTimeAxis();

    DisplayPluginInterface* m_display = nullptr;
    std::unique_ptr<DisplayPluginInterface> m_timeAxis;
    QPointer<BaseTraceView> m_owningView;
    QPointer<TraceDb> m_trace;
    QPointer<QVBoxLayout> m_layout;
    QPointer<QPushButton> m_redockButton;
};
