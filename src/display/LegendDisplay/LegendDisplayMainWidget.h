#pragma once

#include "display/shared/DisplayWidget.h"

#include <QPointer>

#include "display/LegendDisplay/LegendWidget.h"

// The Function Legend's display widget: the legend tree alone, without
// margins. It has no server requests; a regrouping of the functions
// (change 16) rebuilds the tree.
class LegendDisplayMainWidget : public DisplayWidget {
    Q_OBJECT

public:
    explicit LegendDisplayMainWidget(DisplaySettings& settings, QWidget* parent = nullptr);

    LegendWidget* legendWidget() const { return m_legend; }

    void handleChange(int kind, const QVariant& data) override;
    void setTraceDb(TraceDb* traceDb) override;
    void clearSelection() override;
    void applySettings() override { }
    void sendTransaction() override { }

private:
    QPointer<LegendWidget> m_legend;
};
