#include "display/shared/CreateMarkerDialog.h"
#include "display/shared/TraceAccessors.h"

#include "settings/GeneralSettings.h"
#include "shared/trace/ClockTicks.h"
#include "shared/trace/TraceDb.h"
#include "shared/trace/TraceUndo.h"
#include "widgets/TimeEditWidget.h"

#include <QComboBox>
#include <QCompleter>
#include <QDebug>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidgetItem>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Columns of a marker row of the marker list.
enum MarkerColumn : int {
    NameColumn = 0,
    ProcessColumn = 1,
    StartColumn = 2,
    DurationColumn = 3,
    NoteColumn = 4,
    CustomColumn = 5,
    IdColumn = 6,
    TypeColumn = 7,
};

// Beyond this many processes the process box offers completion.
constexpr int completedProcessCount = 30;
// Name suggestions after the empty entry.
constexpr int suggestedNameCount = 9;

double usableClock(const TraceDb* trace)
{
    return trace && clockticks::usable(trace->context().clockPeriod) ? trace->context().clockPeriod : 1.0;
}

void usePopupCompletion(QComboBox* box)
{
    box->setEditable(true);
    box->completer()->setCompletionMode(QCompleter::PopupCompletion);
}

} // namespace

CreateMarkerDialog::CreateMarkerDialog(QWidget* parent, const QList<TraceDb*>& traces)
    : QDialog(parent)
    , m_traces(traces)
    , m_currentTrace(traces.isEmpty() ? nullptr : traces.front())
{
    m_editedMarker.time = -1.0;
    computeRanges();
    setWindowTitle(tr("Create Custom Marker"));
    buildForm(false);
}

CreateMarkerDialog::CreateMarkerDialog(QWidget* parent, const QList<TraceDb*>& traces, const QTreeWidgetItem* item)
    : QDialog(parent)
    , m_traces(traces)
    , m_currentTrace(traces.isEmpty() ? nullptr : traces.front())
    , m_editing(true)
{
    m_editedMarker.time = -1.0;
    computeRanges();
    setWindowTitle(tr("Edit Marker"));
    const bool markerRow = item && item->childCount() == 0;
    if (markerRow)
        readEditedMarker(*item);
    buildForm(true);
    if (!markerRow)
        return;

    m_typeBox->setCurrentIndex(std::max(0, m_typeBox->findText(m_editedTypeName)));
    m_nameBox->setCurrentText(m_editedGroupName);
    m_processBox->setCurrentIndex(std::max(0, m_processBox->findText(m_editedProcessName)));
    m_noteField->setText(m_editedMarker.description);
    m_timeTabs->setCurrentWidget(m_editedMarker.duration == 0.0 ? m_pointPage : m_spanPage);
    setTimeField(m_atField, m_editedMarker.time);
    setTimeField(m_fromField, m_editedMarker.time);
    setTimeField(m_toField, m_editedMarker.time + m_editedMarker.duration);
    m_editedMarker.location = m_processBox->currentData().toInt();
}

CreateMarkerDialog::~CreateMarkerDialog() = default;

void CreateMarkerDialog::computeRanges()
{
    bool first = true;
    for (const TraceDb* trace : std::as_const(m_traces)) {
        const ContextData& context = trace->context();
        const TimeRange& zoom = trace->impl()->zoom();
        m_rangeStart = first ? context.startTime : std::min(m_rangeStart, context.startTime);
        m_rangeEnd = first ? context.stopTime : std::max(m_rangeEnd, context.stopTime);
        m_zoomStart = first ? zoom.begin : std::min(m_zoomStart, zoom.begin);
        m_zoomEnd = first ? zoom.end : std::max(m_zoomEnd, zoom.end);
        first = false;
    }
}

void CreateMarkerDialog::readEditedMarker(const QTreeWidgetItem& item)
{
    const QTreeWidgetItem* top = &item;
    while (top->parent())
        top = top->parent();
    m_editedTypeName = top->text(NameColumn);
    m_editedGroupName = item.parent() ? item.parent()->text(NameColumn) : QString();
    m_editedProcessName = item.text(ProcessColumn);
    m_editedMarker.description = item.text(NoteColumn);
    m_editedMarker.time = item.data(StartColumn, Qt::UserRole).toDouble();
    m_editedMarker.duration = item.data(DurationColumn, Qt::UserRole).toDouble();
    m_editedMarker.custom = item.data(CustomColumn, Qt::UserRole).toBool();
    m_editedMarker.customNumber = item.data(IdColumn, Qt::UserRole).toInt();

    for (TraceDb* trace : std::as_const(m_traces)) {
        const ContextData& context = trace->context();
        for (const ContextData::Marker& marker : context.markers) {
            if (marker.custom != m_editedMarker.custom || marker.customNumber != m_editedMarker.customNumber)
                continue;
            const auto kind = context.markerDefinitions.constFind(marker.token);
            if (kind == context.markerDefinitions.cend() || kind->name != m_editedGroupName
                || context.markerGroups.value(kind->group) != m_editedTypeName)
                continue;
            m_currentTrace = trace;
            m_editedMarker.token = marker.token;
            return;
        }
    }
    qWarning() << "The marker to be loaded was not found in any of the traceDbs"
               << "and therefore could not be loaded correctly.\n"
               << "Marker event ID:" << m_editedMarker.customNumber << "Marker is custom?"
               << (m_editedMarker.custom ? "true" : "false");
}

void CreateMarkerDialog::buildForm(bool editing)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::ClickFocus);

    m_nameBox = new QComboBox(this);
    usePopupCompletion(m_nameBox);

    const double clock = usableClock(m_currentTrace);
    const std::optional<qint64> epoch = m_currentTrace ? traceStartEpoch(m_currentTrace->context()) : std::nullopt;
    const double low = m_currentTrace ? m_currentTrace->context().startTime : 0.0;
    const double high = m_currentTrace ? m_currentTrace->context().stopTime : 0.0;
    m_spanPage = new QWidget(this);
    m_pointPage = new QWidget(this);
    m_fromField = new TimeEditWidget(clock, low, high, epoch, m_spanPage);
    m_toField = new TimeEditWidget(clock, low, high, epoch, m_spanPage);
    m_atField = new TimeEditWidget(clock, low, high, epoch, m_pointPage);
    setTimeField(m_fromField, m_zoomStart);
    setTimeField(m_atField, m_zoomStart);
    setTimeField(m_toField, m_zoomEnd);

    m_noteField = new QLineEdit(this);

    m_processBox = new QComboBox(this);
    fillProcessBox();

    m_typeBox = new QComboBox(this);
    m_typeBox->addItems({ tr("Error"), tr("Warning"), tr("Hint") });
    connect(m_typeBox, &QComboBox::currentIndexChanged, this, &CreateMarkerDialog::markerNameSuggestionsSlot);
    markerNameSuggestionsSlot();

    auto* buttons = new QDialogButtonBox(this);
    if (editing) {
        buttons->setStandardButtons(QDialogButtonBox::Apply | QDialogButtonBox::Cancel);
        QPushButton* apply = buttons->button(QDialogButtonBox::Apply);
        if (apply->text().compare(QStringLiteral("Apply"), Qt::CaseInsensitive) == 0)
            apply->setText(tr("&Apply"));
        connect(apply, &QPushButton::clicked, this, &CreateMarkerDialog::editMarkerSlot);
        connect(buttons, &QDialogButtonBox::accepted, this, &CreateMarkerDialog::editMarkerSlot);
    } else {
        buttons->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        connect(buttons, &QDialogButtonBox::accepted, this, &CreateMarkerDialog::addNewMarkerSlot);
    }
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    m_timeTabs = new QTabWidget(this);
    auto* spanForm = new QFormLayout(m_spanPage);
    spanForm->addRow(tr("From:"), m_fromField);
    spanForm->addRow(tr("To:"), m_toField);
    auto* pointForm = new QFormLayout(m_pointPage);
    pointForm->addRow(tr("At:"), m_atField);
    m_timeTabs->addTab(m_spanPage, tr("Time Span"));
    m_timeTabs->addTab(m_pointPage, tr("Point in Time"));

    auto* form = new QFormLayout(this);
    form->addRow(tr("Type:"), m_typeBox);
    form->addRow(tr("Name:"), m_nameBox);
    form->addRow(tr("Process:"), m_processBox);
    form->addRow(tr("Note:"), m_noteField);
    form->addRow(m_timeTabs);
    form->addRow(buttons);
}

void CreateMarkerDialog::fillProcessBox()
{
    m_processBox->addItem(QString(), -1);
    for (const TraceDb* trace : std::as_const(m_traces)) {
        const ContextData& context = trace->context();
        const ProcessFilter* filter = trace->impl()->currentProcessFilter();
        const bool selected = filter && !filter->selection.isEmpty();
        for (const std::int32_t id : context.processIds) {
            if (selected && !filter->selection.contains(id))
                continue;
            m_processBox->addItem(context.processes.value(id).name, id);
        }
        if (context.processIds.size() > completedProcessCount)
            usePopupCompletion(m_processBox);
    }
}

void CreateMarkerDialog::setTimeField(TimeEditWidget* field, double time)
{
    if (!field)
        return;
    if (!m_currentTrace) {
        field->setTime(time);
        return;
    }
    const double clock = usableClock(m_currentTrace);
    switch (m_currentTrace->impl()->effectiveSettings().general().timeMode()) {
    case TimeMode::Ticks:
        field->setTicks(time);
        break;
    case TimeMode::Seconds:
        field->setTime(time * clock);
        break;
    case TimeMode::Date:
        field->setDate(time * clock);
        break;
    default:
        break;
    }
}

void CreateMarkerDialog::markerNameSuggestionsSlot()
{
    const QString typed = m_nameBox->currentText();
    const int type = typeOfIndex(m_typeBox->currentIndex());
    m_nameBox->clear();
    m_nameBox->addItem(QString());
    for (const TraceDb* trace : std::as_const(m_traces)) {
        const auto& kinds = trace->context().markerDefinitions;
        // Hash order is not stable: suggest in the order of the ids.
        QList<std::int32_t> ids = kinds.keys();
        std::sort(ids.begin(), ids.end());
        for (const std::int32_t id : ids) {
            if (m_nameBox->count() > suggestedNameCount)
                break;
            if (kinds.value(id).severity == type)
                m_nameBox->addItem(kinds.value(id).name);
        }
    }
    m_nameBox->setCurrentText(typed);
}

std::unique_ptr<QTreeWidgetItem> CreateMarkerDialog::itemFromFields() const
{
    double start = 0.0;
    double end = 0.0;
    if (m_timeTabs->currentWidget() == m_spanPage) {
        const double from = m_fromField->time();
        const double to = m_toField->time();
        start = std::min(from, to);
        end = std::max(from, to);
    } else {
        start = end = m_atField->time();
    }
    start = std::min(std::max(start, m_rangeStart), m_rangeEnd);
    end = std::max(end, m_rangeStart);

    auto item = std::make_unique<QTreeWidgetItem>();
    item->setText(NameColumn, m_nameBox->currentText());
    item->setData(ProcessColumn, Qt::DisplayRole, m_processBox->currentText());
    item->setData(TypeColumn, Qt::DisplayRole, QString::number(m_typeBox->currentIndex()));
    item->setData(StartColumn, Qt::UserRole, start);
    item->setData(DurationColumn, Qt::UserRole, std::min(end, m_rangeEnd) - start);
    item->setData(NoteColumn, Qt::DisplayRole, m_noteField->text());
    return item;
}

std::int32_t CreateMarkerDialog::existingKind(const QString& name, int type) const
{
    const QString typeName = m_typeBox->itemText(type - 1);
    // The last trace that has one wins; within a trace the largest id, so
    // that hash order does not matter.
    std::int32_t found = -1;
    for (const TraceDb* trace : std::as_const(m_traces)) {
        const ContextData& context = trace->context();
        std::int32_t inTrace = -1;
        for (auto it = context.markerDefinitions.cbegin(); it != context.markerDefinitions.cend(); ++it) {
            if (it->name == name && it->severity == type && context.markerGroups.value(it->group) == typeName)
                inTrace = std::max(inTrace, it.key());
        }
        if (inTrace >= 0)
            found = inTrace;
    }
    return found;
}

std::int32_t CreateMarkerDialog::nextKindId() const
{
    // Above every id in use, also of kinds that no marker uses (any more).
    std::int32_t next = 0;
    for (const TraceDb* trace : std::as_const(m_traces)) {
        for (auto it = trace->context().markerDefinitions.cbegin(); it != trace->context().markerDefinitions.cend();
             ++it)
            next = std::max(next, it.key() + 1);
    }
    return next;
}

std::int32_t CreateMarkerDialog::typeGroup(ContextData& context, const QString& typeName)
{
    // The smallest id of that name, so that hash order does not matter.
    std::int32_t largest = -1;
    std::int32_t named = -1;
    for (auto it = context.markerGroups.cbegin(); it != context.markerGroups.cend(); ++it) {
        if (it.value() == typeName && (named < 0 || it.key() < named))
            named = it.key();
        largest = std::max(largest, it.key());
    }
    if (named >= 0)
        return named;
    context.markerGroups.insert(largest + 1, typeName);
    return largest + 1;
}

void CreateMarkerDialog::insertMarker(const QTreeWidgetItem& item)
{
    ContextData::Marker record;
    record.time = item.data(StartColumn, Qt::UserRole).toDouble();
    record.duration = item.data(DurationColumn, Qt::UserRole).toDouble();
    record.description = item.text(NoteColumn);
    record.location = item.text(ProcessColumn).isEmpty() ? -1 : m_processBox->currentData().toInt();
    record.custom = true;
    std::int32_t largestNumber = 0;
    for (const TraceDb* trace : std::as_const(m_traces)) {
        for (const ContextData::Marker& marker : trace->context().markers)
            largestNumber = std::max(largestNumber, marker.customNumber);
    }
    record.customNumber = largestNumber + 1;
    bool isNumber = false;
    const int index = item.text(TypeColumn).toInt(&isNumber);
    const int type = isNumber ? typeOfIndex(index) : 1;
    const QString name = item.text(NameColumn);
    const std::int32_t existing = existingKind(name, type);
    record.token = existing >= 0 ? existing : nextKindId();

    const QString typeName = m_typeBox->currentText();
    for (TraceDb* trace : std::as_const(m_traces)) {
        ContextData& context = trace->impl()->mutableContext();
        context.markers.append(record);
        if (!context.markerDefinitions.contains(record.token))
            context.markerDefinitions.insert(record.token, { name, typeGroup(context, typeName), type });
        trace->impl()->notifyDisplays(markerAddedChange, QVariant(), true);
    }
}

void CreateMarkerDialog::pushUndoStep(const QString& text, std::vector<CustomMarkerUndoCommand::Tables> before)
{
    if (m_traces.isEmpty())
        return;
    pushUndoableCommand(m_traces.front(), std::make_unique<CustomMarkerUndoCommand>(text, m_traces, std::move(before)));
}

void CreateMarkerDialog::addNewMarkerSlot()
{
    auto before = CustomMarkerUndoCommand::tablesOf(m_traces);
    const std::unique_ptr<QTreeWidgetItem> item = itemFromFields();
    insertMarker(*item);
    for (TraceDb* trace : std::as_const(m_traces))
        trace->impl()->notifyDisplays(TraceDbImpl::CustomMarkersChanged, QVariant(), true);
    pushUndoStep(tr("Add Custom Marker"), std::move(before));
    accept();
}

void CreateMarkerDialog::editMarkerSlot()
{
    // Read before anything changes: a slot run by the Apply button keeps the
    // dialog open.
    const bool fromButton = qobject_cast<QPushButton*>(sender()) != nullptr;
    auto before = CustomMarkerUndoCommand::tablesOf(m_traces);
    const std::unique_ptr<QTreeWidgetItem> item = itemFromFields();
    const int type = typeOfIndex(m_typeBox->currentIndex());
    const QString name = m_nameBox->currentText();
    const QString typeName = m_typeBox->currentText();
    const std::int32_t existing = existingKind(name, type);
    // One new id for every trace, above all ids in use.
    const std::int32_t kind = existing >= 0 ? existing : nextKindId();

    for (TraceDb* trace : std::as_const(m_traces)) {
        ContextData& context = trace->impl()->mutableContext();
        const auto marker = std::find_if(context.markers.begin(), context.markers.end(),
            [this](const ContextData::Marker& m) { return m.custom && m.customNumber == m_editedMarker.customNumber; });
        if (marker == context.markers.end())
            continue;
        marker->time = item->data(StartColumn, Qt::UserRole).toDouble();
        marker->location = m_processBox->currentData().toInt();
        marker->token = kind;
        marker->description = item->text(NoteColumn);
        marker->duration = item->data(DurationColumn, Qt::UserRole).toDouble();
        if (!context.markerDefinitions.contains(kind))
            context.markerDefinitions.insert(kind, { name, typeGroup(context, typeName), type });
        trace->impl()->notifyDisplays(TraceDbImpl::CustomMarkersChanged, QVariant(), true);
    }
    m_editedMarker.time = item->data(StartColumn, Qt::UserRole).toDouble();
    m_editedMarker.location = m_processBox->currentData().toInt();
    m_editedMarker.token = kind;
    m_editedMarker.description = item->text(NoteColumn);
    m_editedMarker.duration = item->data(DurationColumn, Qt::UserRole).toDouble();
    pushUndoStep(tr("Edit Custom Marker"), std::move(before));
    if (!fromButton)
        accept();
}
