#pragma once

#include "display/shared/CustomMarkerUndoCommand.h"

#include "query/context/ContextData.h"
#include "widgets/TimeEditWidget.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <memory>
#include <vector>

class QComboBox;
class QLineEdit;
class QTabWidget;
class QTreeWidgetItem;
class TraceDb;

// The form of a custom marker: a named mark of a type (error, warning or
// hint) at a point in time or over a span, optionally on one process, with a
// note. It writes the marker into the marker tables of every trace it is
// given (one trace, or those of a comparison) and tells their displays.
// Built with a row of the marker list it edits that custom marker instead.
// Every change is one undo step of the first trace's view.
//
// In a trace's context a marker kind is a marker definition (its name, its
// type as severity, and the marker group named after the type), and the
// type's name is that marker group's name.
class CreateMarkerDialog : public QDialog {
    Q_OBJECT

public:
    // Trace-wide change kind sent to each trace after a marker was added.
    static constexpr int markerAddedChange = 6;

    // "Create Custom Marker" with OK and Cancel.
    CreateMarkerDialog(QWidget* parent, const QList<TraceDb*>& traces);
    // "Edit Marker" with Apply and Cancel, filled from a marker row (a row
    // without children: its parent names the marker kind, its top-level
    // ancestor the type).
    CreateMarkerDialog(QWidget* parent, const QList<TraceDb*>& traces, const QTreeWidgetItem* item);
    ~CreateMarkerDialog() override;

    // Shows time (ticks) in field as the current trace shows times.
    void setTimeField(TimeEditWidget* field, double time);

    TimeEditWidget* fromField() const { return m_fromField; }
    TimeEditWidget* toField() const { return m_toField; }
    TimeEditWidget* atField() const { return m_atField; }
    QComboBox* processBox() const { return m_processBox; }
    QComboBox* typeBox() const { return m_typeBox; }
    QComboBox* nameBox() const { return m_nameBox; }
    QLineEdit* noteField() const { return m_noteField; }
    QTabWidget* timeTabs() const { return m_timeTabs; }
    QWidget* spanPage() const { return m_spanPage; }
    QWidget* pointPage() const { return m_pointPage; }
    TraceDb* currentTrace() const { return m_currentTrace; }
    const ContextData::Marker& editedMarker() const { return m_editedMarker; }

public slots:
    void addNewMarkerSlot();
    void editMarkerSlot();
    void markerNameSuggestionsSlot();

private:
    void computeRanges();
    void readEditedMarker(const QTreeWidgetItem& item);
    void buildForm(bool editing);
    void fillProcessBox();
    std::unique_ptr<QTreeWidgetItem> itemFromFields() const;
    void insertMarker(const QTreeWidgetItem& item);
    // The id of a marker kind of that name and type in the traces (the last
    // one found), or -1.
    std::int32_t existingKind(const QString& name, int type) const;
    // One more than the largest kind id of all traces (0 without kinds).
    std::int32_t nextKindId() const;
    // Types are 1 (error), 2 (warning) and 3 (hint).
    int typeOfIndex(int index) const { return index + 1; }
    // The id of the marker group named typeName in trace, or a new one.
    static std::int32_t typeGroup(ContextData& context, const QString& typeName);
    void pushUndoStep(const QString& text, std::vector<CustomMarkerUndoCommand::Tables> before);

    QList<TraceDb*> m_traces;
    double m_rangeStart = 0.0;
    double m_rangeEnd = 0.0;
    double m_zoomStart = 0.0;
    double m_zoomEnd = 0.0;
    ContextData::Marker m_editedMarker;
    QLineEdit* m_noteField = nullptr;
    QPointer<TimeEditWidget> m_fromField;
    QPointer<TimeEditWidget> m_toField;
    QPointer<TimeEditWidget> m_atField;
    QComboBox* m_processBox = nullptr;
    QComboBox* m_typeBox = nullptr;
    QComboBox* m_nameBox = nullptr;
    QWidget* m_spanPage = nullptr;
    QWidget* m_pointPage = nullptr;
    QTabWidget* m_timeTabs = nullptr;
    TraceDb* m_currentTrace = nullptr;
    bool m_editing = false;
    // Names of the edited row, applied once the form is built.
    QString m_editedTypeName;
    QString m_editedGroupName;
    QString m_editedProcessName;
};
