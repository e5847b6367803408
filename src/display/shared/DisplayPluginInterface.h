#pragma once

#include "shared/trace/TraceDisplayInterface.h"

#include <QIcon>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtPlugin>

#include <memory>
#include <utility>

class DisplayWidget;
class TraceDb;

// Everything the views, the layout, the menus and the main window know of
// a display: its identity and placement, the trace and status bar it is
// given, the changes and drops it is offered, and how a prototype makes a
// fresh display of its kind. Implemented on QObject; the implementing class
// lists the interface in Q_INTERFACES so that qobject_cast finds it, and
// has the signals attached(), detached() and
// showContextInformation(QList<InfoItem*>, bool).
class DisplayPluginInterface : public TraceDisplayInterface {
public:
    // Values of layoutKind().
    enum LayoutKind : int {
        ChartLayout = 0,
        TimelineLayout = timelineLayoutKind,
        ZoomLayout = zoomLayoutKind,
    };
    // The number of kinds the main window leaves out of its list of kinds.
    static constexpr int unlistedDisplayNumber = 10000;

    virtual void attached() = 0;
    virtual void detached() = 0;
    virtual void activate() { }
    virtual void setTraceDb(TraceDb* traceDb) = 0;
    virtual TraceDb* traceDb() const = 0;
    virtual bool acceptsDrop(int kind, const QVariant& data) const = 0;
    virtual QString dropText(int kind, const QVariant& data, const QString& text) const
    {
        (void)kind;
        (void)data;
        return text;
    }
    virtual void setStatusBar(QObject* statusBar) = 0;
    virtual QObject* object() = 0;
    // Null for displays without a main widget of their own.
    virtual DisplayWidget* displayWidget() const = 0;
    // A new display of the same kind with its own settings and widget;
    // nothing is copied from this one. Null when the kind cannot be made
    // here, with the reason logged.
    virtual std::unique_ptr<DisplayPluginInterface> createDisplay() const = 0;
    virtual bool isRegularDisplay() const { return true; }
    virtual int requestedLabelWidth() const { return 0; }
    int labelWidthHint() const override { return requestedLabelWidth(); }
    virtual QIcon icon() const = 0;
    virtual QString shortcutText() const { return {}; }
    int layoutKind() const override { return ChartLayout; }
    virtual bool isUnique() const { return false; }
    virtual int displayNumber() const { return 0; }
    virtual int placement() const { return 1; }
    // Shares of the view's width and height a newly added display takes.
    virtual std::pair<float, float> relativeSize() const { return { 0.5F, 0.5F }; }
    virtual bool isUndocked() const = 0;
    virtual void setUndocked(bool undocked) = 0;
};

#define DisplayPluginInterface_iid "org.orvane.DisplayPluginInterface/1.0"
Q_DECLARE_INTERFACE(DisplayPluginInterface, DisplayPluginInterface_iid)
