#pragma once

#include "display/shared/SummaryTimelineBaseSettings.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ApplicationSettings;
class StackedAreaPlotAgent;
class TraceDb;

struct StackedAreaPlotSeries {
    QString name;
    QColor color;
    // One per sample.
    std::vector<double> values;
    // The sum of the values, computed when the data is set.
    double total = 0.0;
};

// Several series over one sample grid as stacked coloured bands, each on
// top of the ones before it in the draw order, with the band names written
// where they fit. A click selects a sample column (and the band under it).
class StackedAreaPlotWidget : public QWidget {
    Q_OBJECT
public:
    using CompareLess = std::function<bool(size_t, size_t)>;

    struct Item {
        // -1 when the click hits the column outside every band.
        int series = -1;
        int column = 0;
        friend bool operator==(const Item&, const Item&) = default;
    };

    // The settings are read at every paint: the status line flag shows the
    // message, interpolation with a step above 1 antialiases, lines
    // outline the band tops.
    explicit StackedAreaPlotWidget(const SummaryTimelineBaseSettings* displaySettings, QWidget* parent = nullptr);
    ~StackedAreaPlotWidget() override;

    void setApplicationSettings(ApplicationSettings* settings);
    void setTraceDb(TraceDb* trace);
    // Clears the selection; pads every series with zeros to the longest.
    void setData(double begin, double end, std::vector<StackedAreaPlotSeries> series);
    void setMaximum(double value);
    void setShownRange(double lower, double upper);
    // Indices into the series, bottom band first; others are skipped.
    void setDrawOrder(std::vector<size_t> order);
    // Pixel positions of the time axis' ticks, for the vertical grid; the
    // view supplies them, none without.
    void setTimeGridSource(std::function<QList<int>()> source) { m_timeGrid = std::move(source); }

    double columnWidth() const;
    std::optional<Item> itemAt(QPoint pos) const;

    double maximum() const { return m_maximum; }
    double shownLower() const { return m_shownLower; }
    double shownUpper() const { return m_shownUpper; }
    const std::vector<StackedAreaPlotSeries>& series() const { return m_series; }
    const std::vector<size_t>& drawOrder() const { return m_drawOrder; }
    bool isSelectionActive() const { return m_selectionActive; }
    const Item& selection() const { return m_selection; }
    StackedAreaPlotAgent* agent() const { return m_agent.get(); }

signals:
    void itemSelected(StackedAreaPlotWidget::Item item);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private slots:
    // The ordering of series indices for the draw order; invokable through
    // the meta-object by the owners.
    StackedAreaPlotWidget::CompareLess getCompareLess(
        SummaryTimelineBaseSettings::SortColumn sortColumn, Qt::SortOrder sortOrder) const;

private:
    int labelColumnWidth() const;
    QRect axisRect() const;
    QBrush background() const;
    std::vector<size_t> validOrder() const;

    QPointer<TraceDb> m_trace;
    ApplicationSettings* m_settings = nullptr;
    const SummaryTimelineBaseSettings* m_displaySettings;
    double m_maximum = 0.0;
    double m_shownLower = 0.0;
    double m_shownUpper = 0.0;
    std::vector<StackedAreaPlotSeries> m_series;
    double m_dataBegin = 0.0;
    double m_dataEnd = 0.0;
    std::vector<size_t> m_drawOrder;
    Item m_selection;
    bool m_selectionActive = false;
    std::unique_ptr<StackedAreaPlotAgent> m_agent;
    std::function<QList<int>()> m_timeGrid;
    QMetaObject::Connection m_fontConnection;
};

Q_DECLARE_METATYPE(StackedAreaPlotWidget::Item)
