#pragma once

#include "widgets/TimeEditWidget.h"

#include <QPointer>
#include <QWidget>

#include <utility>

class QFormLayout;
class TraceDb;

// The form of the zoom dialog: the begin and end of the horizontal zoom window and, for a compared trace, the
// trace's time offset, each typed in a unit of the user's choice. It changes no zoom itself: applySlot emits the
// typed range and the caller applies it as an undoable zoom step. The offset is applied to the trace directly.
class SetZoomWidget : public QWidget {
    Q_OBJECT

public:
    // The trace must outlive the widget.
    SetZoomWidget(TraceDb* trace, QWidget* parent, bool showOffset);

    // Every present field holds a readable time inside its range.
    bool isInputValid() const;
    // The typed range in ticks, ordered and clamped into the trace; an empty field stands for its placeholder.
    std::pair<double, double> zoomRange() const;

    TimeEditWidget* beginField() const { return m_begin; }
    TimeEditWidget* endField() const { return m_end; }
    // Null without the offset row.
    TimeEditWidget* offsetField() const { return m_offset; }

public slots:
    // Emits applyZoom and, when its field was edited, applies the offset; nothing while the input is not valid.
    void applySlot();

signals:
    void applyZoom(double min, double max);
    void changed();

private:
    TimeEditWidget* addRow(
        QFormLayout* form, const QString& label, double placeholder, double minimum, double maximum, double current);

    TraceDb* m_trace;
    QPointer<TimeEditWidget> m_begin;
    QPointer<TimeEditWidget> m_end;
    QPointer<TimeEditWidget> m_offset;
    // An untouched offset row must not move the trace.
    bool m_offsetEdited = false;
};
