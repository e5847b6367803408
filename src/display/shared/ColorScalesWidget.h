#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QScrollArea>

class ColorScale;
class ColorScaleSettings;
class QMenu;
class QVBoxLayout;
class TraceDb;

// One metric of a display and the colour scale options it is drawn with.
struct ColorScaleEntry {
    QString name;
    QString unit;
    QPointer<ColorScaleSettings> settings;
};

// A vertical, scrollable list of horizontal colour scales, one per metric
// of a display. Scales that leave the list are hidden and kept, so a metric
// shown again gets its scale back. The list is never shorter than its
// tallest scale nor taller than all of them.
class ColorScalesWidget : public QScrollArea {
    Q_OBJECT

public:
    explicit ColorScalesWidget(QWidget* parent = nullptr);

    // Binds the trace the scales paint for (null unbinds).
    void setTraceDb(TraceDb* traceDb);
    void setColorScales(const QList<ColorScaleEntry>& entries);
    // "Color Scale..." and "Show Value Distribution" for the scale at the
    // pointer (or the only one); disabled, with a hint, without one.
    void addColorScaleOptions(const QPointer<QMenu>& menu, const QPoint& globalPos);
    // The live scale of a metric, shown or not; null when none.
    ColorScale* colorScale(const QString& name) const { return m_scales.value(name).data(); }

public slots:
    void updateHeightLimits();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    ColorScale* scaleAt(const QPoint& globalPos) const;

    QPointer<QVBoxLayout> m_layout;
    QPointer<QWidget> m_content;
    QHash<QString, QPointer<ColorScale>> m_scales;
    QPointer<TraceDb> m_traceDb;
};
