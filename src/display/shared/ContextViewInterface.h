#pragma once

#include <QtPlugin>

#include <functional>

class DisplayPluginInterface;
class TraceDb;

// What a trace view needs of its context view beyond the plug-in interface:
// the traces it serves, the displays whose context information it shows and
// a way to ask the view to show it. The context view's display object lists
// it in Q_INTERFACES next to the plug-in interface.
class ContextViewInterface {
public:
    virtual ~ContextViewInterface() = default;

    // Appends the trace to the served traces unless it is there already.
    virtual void addTraceDb(TraceDb* traceDb) = 0;
    // Shows the display's context information from now on and makes the
    // context view's widget visible.
    virtual void connectDisplay(DisplayPluginInterface* display) = 0;
    // Empties the tabs that show the display's information.
    virtual void releaseDisplay(DisplayPluginInterface* display) = 0;
    // Fills the "Trace Info" tab with the trace's properties.
    virtual void showTraceInfo() = 0;
    // Called when the context view wants to be shown; the answer says
    // whether the view shows it.
    virtual void setShowRequestHandler(std::function<bool()> handler) = 0;
};

#define ContextViewInterface_iid "org.orvane.ContextViewInterface/1.0"
Q_DECLARE_INTERFACE(ContextViewInterface, ContextViewInterface_iid)
