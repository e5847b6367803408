#pragma once

#include "settings/BaseSettings.h"
#include "settings/TimeRange.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// How time values are shown.
enum class TimeMode : int {
    Ticks = 0,
    Seconds = 1,
    Date = 2,
};

// The trace-wide choices of one opened trace: how times and durations are
// shown, which records the displays show, gradients, where source files are
// found, the zoom, the choices of a partial load and a stored process order.
// Stored as "misc".
class GeneralSettings : public BaseSettings {
    Q_OBJECT

public:
    enum EventMode : int {
        ApplyGlobal = 0, // a display follows the trace-wide mode
        Events = 1,
        Samples = 2,
        Both = 3,
    };

    // Bit i stands for unit i of ns, µs, ms, s, min, hours, days, weeks.
    static constexpr int defaultDurationFormat = 40; // s and hours

    GeneralSettings();
    ~GeneralSettings() override;

    QString title() const override;
    QString storageName() const override;
    int category() const override;
    QVariantHash defaultState() const override;
    // A key that is missing, or whose value does not convert, keeps its
    // field (the latter with one message); "processOrder" is taken as it is.
    void restoreState(const QVariantHash& state) override;
    QVariantHash saveState() const override;
    void clear() override { }

    TimeMode timeMode() const { return m_timeMode; }
    int durationFormat() const { return m_durationFormat; }
    EventMode eventMode() const { return m_eventMode; }
    bool automaticallyOpenContextInformationDisplay() const { return m_automaticallyOpenContextInformationDisplay; }
    bool useGradient() const { return m_useGradient; }
    QString sourceCodeLocation() const { return m_sourceCodeLocation; }
    QString prefixToDeleteFromSourceCodeLocation() const { return m_prefixToDeleteFromSourceCodeLocation; }
    const TimeRange& zoom() const { return m_zoom; }
    const TimeRange& partialLoadedTimeRange() const { return m_partialLoadedTimeRange; }
    bool loadMessages() const { return m_loadMessages; }
    bool loadIOEvents() const { return m_loadIOEvents; }
    bool loadCollectives() const { return m_loadCollectives; }
    const QStringList& counterFilter() const { return m_counterFilter; }
    const QStringList& stateFilter() const { return m_stateFilter; }
    // Closed ranges of process ids as bounds: first0, last0, first1, ...
    const QList<int>& partialLoadedProcesses() const { return m_partialLoadedProcesses; }
    // Opaque; changed only by restoreState.
    const QVariant& processOrder() const { return m_processOrder; }

    // Each setter stores a different value, marks the category modified and
    // emits change(), then its own signal where it has one; an equal value
    // changes nothing.
    void setTimeMode(const TimeMode& mode);
    void setDurationFormat(int format);
    void setEventMode(EventMode mode);
    void setUseGradient(bool use);
    void setAutomaticallyOpenContextInformationDisplay(bool open);
    void setSourceCodeLocation(const QString& location);
    void setPrefixToDeleteFromSourceCodeLocation(const QString& prefix);
    void setZoom(const TimeRange& zoom);
    void setPartialLoadedTimeRange(const TimeRange& range);
    void setLoadMessages(bool load);
    void setLoadIOEvents(bool load);
    void setLoadCollectives(bool load);
    void setPartialLoadedProcesses(const QList<int>& processes);
    void setCounterFilter(const QStringList& filter);
    void setStateFilter(QStringList&& filter);

    // The user text of a mode; null for a value that is none.
    static QString eventModeName(EventMode mode);
    // The menu icon of a mode; null for ApplyGlobal and values that are none.
    static QIcon eventModeIcon(EventMode mode);

signals:
    void timeModeChanged();
    void eventModeChanged();
    void gradientModeChanged();

private:
    template <typename T> bool assign(T& field, const T& value);

    TimeMode m_timeMode = TimeMode::Date;
    int m_durationFormat = defaultDurationFormat;
    EventMode m_eventMode = Both;
    bool m_automaticallyOpenContextInformationDisplay = true;
    bool m_useGradient = false;
    QString m_sourceCodeLocation;
    QString m_prefixToDeleteFromSourceCodeLocation;
    TimeRange m_zoom;
    TimeRange m_partialLoadedTimeRange;
    bool m_loadMessages = true;
    bool m_loadIOEvents = true;
    bool m_loadCollectives = true;
    QStringList m_counterFilter;
    QStringList m_stateFilter;
    QList<int> m_partialLoadedProcesses;
    QVariant m_processOrder;
};
