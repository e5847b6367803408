#pragma once

#include "display/shared/CataloguedDisplay.h"

#include "display/shared/DisplayKind.h"

#include <QPointer>

#include <memory>

class ContextData;
#include "display/LegendDisplay/LegendDisplayMainWidget.h"

// The Function Legend's display object: the catalogue's "LegendDisplay"
// kind (unique, number 900, a third of the width and height) with empty
// settings. The prototype form has no widget; the working form, which
// createDisplay makes, holds a LegendDisplayMainWidget.
class LegendDisplay : public CataloguedDisplay {
    Q_OBJECT

public:
    explicit LegendDisplay(bool prototype = true);
    ~LegendDisplay() override;

    // How the catalogue makes the kind's settings and widget.
    static DisplayFactory factory();

    std::unique_ptr<DisplayPluginInterface> createDisplay() const override;
    // A comparison shows its combined definitions: the legend lists context
    // instead of the trace's own.
    void setTraceDb(TraceDb* traceDb, const ContextData* context);
    using CataloguedDisplay::setTraceDb;

    // Null in the prototype form.
    LegendDisplayMainWidget* mainWidget() const { return m_mainWidget; }

private:
    QPointer<LegendDisplayMainWidget> m_mainWidget;
};
