#pragma once

#include <QList>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QTreeWidget;
class TraceDb;

// The choices of a partial load, made before the events of an opened trace
// are read: a time range (when the trace can be read in part), the
// locations, the counters and the other kinds of events. Ok stores them in
// the trace's general settings and starts the load.
class PartialLoadingWidget : public QWidget {
    Q_OBJECT

public:
    // How the locations are grouped in the selection.
    enum ProcessTreeType : int {
        ProcessGroups = 11,
        Hierarchy = 12,
        Representatives = 13,
    };

    // Keeps the trace alive while the choice is open.
    explicit PartialLoadingWidget(std::shared_ptr<TraceDb> trace, QWidget* parent = nullptr);
    ~PartialLoadingWidget() override;

    // Whether any choice differs from loading everything.
    bool isSelectionModified() const;
    int processTreeType() const { return m_processTreeType; }

public slots:
    void setProcessTreeType(int type);
    void updateZoomSlot(double start, double end);
    void selectionChangedSlot();
    void okSlot();

signals:
    void continueLoading();
    void cancel();

private:
    QGroupBox* makeTimeBox();
    QGroupBox* makeProcessBox();
    QGroupBox* makeCounterBox();
    QGroupBox* makeOtherEventsBox();
    void fillFromTrace();

    std::shared_ptr<TraceDb> m_trace;
    bool m_timeSupported = false;
    int m_processTreeType = ProcessGroups;
    QLabel* m_modifiedLabel = nullptr;
    QGroupBox* m_timeBox = nullptr;
    QGroupBox* m_unsupportedTimeBox = nullptr;
    QDoubleSpinBox* m_start = nullptr;
    QDoubleSpinBox* m_end = nullptr;
    QComboBox* m_treeTypes = nullptr;
    QListWidget* m_processes = nullptr;
    QTreeWidget* m_counters = nullptr;
    QLabel* m_noCounters = nullptr;
    QCheckBox* m_messages = nullptr;
    QCheckBox* m_ioEvents = nullptr;
    QCheckBox* m_collectives = nullptr;
};
