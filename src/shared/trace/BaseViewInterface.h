#pragma once

#include <QList>
#include <QVariant>

#include <memory>
#include <vector>

class TraceDb;
class TraceDisplayInterface;

// What the trace model needs of a view that shows a trace: it is offered
// every trace change first and lists its displays. A view registers with
// each trace it shows and unregisters before it is destroyed; the trace
// model owns none.
class BaseViewInterface {
public:
    virtual ~BaseViewInterface() = default;

    // Non-zero when the view takes the change over; then no display sees it.
    virtual int handleTraceChange(TraceDb* source, int code, const QVariant& value)
    {
        (void)source;
        (void)code;
        (void)value;
        return 0;
    }
    // May hold null entries.
    virtual QList<TraceDisplayInterface*> displays() const = 0;
    // The traces of a comparison view, in its order; null for other views.
    virtual const std::vector<std::shared_ptr<TraceDb>>* comparedTraces() const { return nullptr; }
};
