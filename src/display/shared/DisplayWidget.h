#pragma once

#include "display/shared/TrackButtonRelease.h"

#include "widgets/DisplayStatusWidget.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

class DisplayPluginInterface;
class DisplaySettings;
class InfoItem;
class QTimer;
class TraceDb;

// The base of every display's main widget: bound to the display's settings
// and to the trace, it collects the widget's requests in a debounced timer
// that ends in sendTransaction(), shows a busy overlay while they run, shows
// short messages in the view's status bar and hands selected rows to the
// context view. Never sends requests from a slot: derived widgets call
// requestUpdate() or requestUpdateSoon(). GUI thread only.
class DisplayWidget : public QWidget {
    Q_OBJECT

public:
    static constexpr int requestDelayMs = 1000;
    static constexpr int soonRequestDelayMs = 10;

    // The settings belong to the display and outlive the widget.
    explicit DisplayWidget(DisplaySettings& settings, QWidget* parent = nullptr);
    ~DisplayWidget() override;

    // Hint shown while an item of the drop kind is dragged over the widget.
    virtual QString dropText(int kind, const QVariant& data, const QString& text) const;
    virtual bool acceptsDrop(int kind, const QVariant& data) const;
    // A change of the trace (kinds of TraceDbImpl::ChangeCode).
    virtual void handleChange(int kind, const QVariant& data);
    // A QStatusBar; held by a guarded pointer.
    virtual void setStatusBar(QObject* statusBar);
    // Binds the trace once; null or the bound trace change nothing.
    virtual void setTraceDb(TraceDb* traceDb);
    virtual bool isUndocked() const { return m_undocked; }
    virtual void setUndocked(bool undocked) { m_undocked = undocked; }
    // The label column width a timeline needs; 0 for other widgets.
    virtual int requestedLabelWidth() const { return 0; }
    virtual void clearSelection() = 0;
    // Re-reads the settings; also after every restore of them.
    virtual void applySettings() = 0;
    // Cancels the pending requests and sends new ones.
    virtual void sendTransaction() = 0;

    TraceDb* traceDb() const { return m_traceDb; }
    DisplaySettings& settings() const { return *m_settings; }

    void showStatusMessage(const QString& text);
    // Emits the rows (which the receiver then owns) with a row naming the
    // display in front, and tells the other displays to clear their
    // selections. Rows that nobody would receive (no trace bound, nothing
    // connected) are deleted instead.
    void emitShowContextInformation(const QList<InfoItem*>& items);
    // True only while emitShowContextInformation notifies the displays.
    bool isEmittingContextInformation() const { return m_emittingContextInformation; }
    // The display of a view of the bound trace that shows this widget or
    // an ancestor of it; null outside a view.
    DisplayPluginInterface* parentDisplay() const;
    // Whether a dragged location or process filter names something of the
    // bound trace: a location id of it, or -2 - k for its process filter k.
    bool acceptsLocationOrFilter(const QVariant& data) const;

    // A request 1000 ms after the last call.
    void requestUpdate();
    // A request 10 ms from now.
    void requestUpdateSoon();
    void showStatusWidget();
    void hideStatusWidget();
    bool isRequestPending() const;
    DisplayStatusWidget* statusWidget() const { return m_statusWidget; }
    // Gives the overlay the trace's background as its base colour.
    void applyTraceBackground();

signals:
    void showContextInformation(QList<InfoItem*> valueList, bool openInNewTab);

protected:
    void leaveEvent(QEvent* event) override;

private:
    DisplaySettings* m_settings;
    TraceDb* m_traceDb = nullptr;
    QPointer<QTimer> m_requestTimer;
    QPointer<QObject> m_statusBar;
    QPointer<DisplayStatusWidget> m_statusWidget;
    bool m_undocked = false;
    bool m_emittingContextInformation = false;
    TrackButtonRelease m_trackButtonRelease;
};
