#include "view/PartialLoadingWidget.h"

#include "query/SessionQueries.h"
#include "settings/GeneralSettings.h"
#include "shared/trace/TraceDb.h"
#include "utils/CompressedSet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

constexpr const char* partialSupportAddress = "support@orvane.org";

QGroupBox* flatGroupBox(const QString& title, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    box->setFlat(true);
    return box;
}

QLabel* wrappedLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

bool hasRepresentativeInformation(const ContextData& context)
{
    if (!context.representativeOf.isEmpty())
        return true;
    return std::any_of(context.processes.cbegin(), context.processes.cend(),
        [](const ContextData::Process& process) { return process.hasRepresentative; });
}

} // namespace

PartialLoadingWidget::PartialLoadingWidget(std::shared_ptr<TraceDb> trace, QWidget* parent)
    : QWidget(parent)
    , m_trace(std::move(trace))
{
    TraceFeatureFlags features;
    features.setTraceFeatures(m_trace->impl()->openReply().traceFeatures);
    m_timeSupported = features.first;

    auto* inner = new QWidget(this);
    auto* innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(0, 0, 0, 0);
    m_modifiedLabel = new QLabel(tr("%1This category contains a modified selection.").arg(QLatin1Char('*')), inner);
    m_modifiedLabel->hide();
    innerLayout->addWidget(makeTimeBox());
    innerLayout->addWidget(m_unsupportedTimeBox);
    innerLayout->addWidget(makeProcessBox());
    innerLayout->addWidget(flatGroupBox(tr("Functions"), inner));
    innerLayout->addWidget(makeCounterBox());
    innerLayout->addWidget(makeOtherEventsBox());
    innerLayout->addStretch();
    innerLayout->addWidget(m_modifiedLabel);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setWidget(inner);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, &PartialLoadingWidget::okSlot);
    connect(buttons->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this, &PartialLoadingWidget::cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll, 2);
    layout->addWidget(buttons);

    fillFromTrace();
}

PartialLoadingWidget::~PartialLoadingWidget() = default;

QGroupBox* PartialLoadingWidget::makeTimeBox()
{
    m_timeBox = flatGroupBox(tr("Time"), this);
    auto* form = new QFormLayout(m_timeBox);
    m_start = new QDoubleSpinBox(m_timeBox);
    m_end = new QDoubleSpinBox(m_timeBox);
    for (QDoubleSpinBox* entry : { m_start, m_end }) {
        entry->setDecimals(0);
        connect(entry, &QDoubleSpinBox::valueChanged, this, &PartialLoadingWidget::selectionChangedSlot);
    }
    form->addRow(tr("From:"), m_start);
    form->addRow(tr("To:"), m_end);

    m_unsupportedTimeBox = flatGroupBox(tr("Time"), this);
    auto* unsupported = wrappedLabel(
        tr("Your trace file does not support partial loading. Please, create snapshots for your trace file (see the "
           "manual of your program monitor for further details) or contact ")
            + QLatin1String(partialSupportAddress)
            + tr(".\n\nBut you are able to select specific processes to reduce the amount of data to be loaded."),
        m_unsupportedTimeBox);
    unsupported->setMinimumHeight(70);
    (new QVBoxLayout(m_unsupportedTimeBox))->addWidget(unsupported);
    m_timeBox->setVisible(m_timeSupported);
    m_unsupportedTimeBox->setVisible(!m_timeSupported);
    return m_timeBox;
}

QGroupBox* PartialLoadingWidget::makeProcessBox()
{
    QGroupBox* box = flatGroupBox(tr("Processes"), this);
    auto* layout = new QVBoxLayout(box);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Edit process selection using: "), box));
    m_treeTypes = new QComboBox(box);
    m_treeTypes->addItem(tr("Process Groups"), ProcessGroups);
    m_treeTypes->addItem(tr("Hierarchy"), Hierarchy);
    if (hasRepresentativeInformation(m_trace->context()))
        m_treeTypes->addItem(tr("Representatives"), Representatives);
    row->addWidget(m_treeTypes);
    row->addStretch();
    layout->addLayout(row);
    m_processes = new QListWidget(box);
    layout->addWidget(m_processes);
    connect(m_treeTypes, &QComboBox::currentIndexChanged, this,
        [this](int index) { setProcessTreeType(m_treeTypes->itemData(index).toInt()); });
    setProcessTreeType(m_treeTypes->currentData().toInt());
    connect(m_processes, &QListWidget::itemChanged, this, &PartialLoadingWidget::selectionChangedSlot);
    return box;
}

QGroupBox* PartialLoadingWidget::makeCounterBox()
{
    QGroupBox* box = flatGroupBox(tr("Counter"), this);
    auto* layout = new QVBoxLayout(box);
    m_counters = new QTreeWidget(box);
    m_counters->setHeaderHidden(true);
    m_counters->hide();
    m_noCounters = wrappedLabel(tr("The counter view cannot be displayed. The given trace file does not contain any "
                                   "counters.\nPlease refer to the manual of your program monitor, e.g., Kestrun, on "
                                   "how to enable the recording of counters."),
        box);
    layout->addWidget(m_counters);
    layout->addWidget(m_noCounters);
    box->setMinimumHeight(200);
    connect(m_counters, &QTreeWidget::itemChanged, this, &PartialLoadingWidget::selectionChangedSlot);
    return box;
}

QGroupBox* PartialLoadingWidget::makeOtherEventsBox()
{
    QGroupBox* box = flatGroupBox(tr("Other Events"), this);
    auto* layout = new QVBoxLayout(box);
    m_messages = new QCheckBox(tr("Messages"), box);
    m_ioEvents = new QCheckBox(tr("I/O Events"), box);
    m_collectives = new QCheckBox(tr("Collective Operations"), box);
    for (QCheckBox* check : { m_messages, m_ioEvents, m_collectives }) {
        check->setChecked(true);
        layout->addWidget(check);
        connect(check, &QCheckBox::toggled, this, &PartialLoadingWidget::selectionChangedSlot);
    }
    return box;
}

void PartialLoadingWidget::fillFromTrace()
{
    const ContextData& context = m_trace->context();
    for (QDoubleSpinBox* entry : { m_start, m_end }) {
        const QSignalBlocker blocker(entry);
        entry->setRange(context.startTime, context.stopTime);
    }
    updateZoomSlot(context.startTime, context.stopTime);

    std::vector<std::int32_t> ids(context.processes.keyBegin(), context.processes.keyEnd());
    std::sort(ids.begin(), ids.end());
    const QSignalBlocker processBlocker(m_processes);
    for (const std::int32_t id : ids) {
        auto* item = new QListWidgetItem(context.processes.value(id).name, m_processes);
        item->setData(Qt::UserRole, id);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }

    const QSignalBlocker counterBlocker(m_counters);
    std::vector<std::int32_t> counterIds;
    for (const auto& [id, counter] : context.counters)
        counterIds.push_back(id);
    std::sort(counterIds.begin(), counterIds.end());
    for (const std::int32_t id : counterIds) {
        auto* item = new QTreeWidgetItem(m_counters, QStringList { context.counters.at(id).name });
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Checked);
    }
    m_counters->setVisible(!counterIds.empty());
    m_noCounters->setVisible(counterIds.empty());
}

void PartialLoadingWidget::setProcessTreeType(int type)
{
    m_processTreeType = type;
}

void PartialLoadingWidget::updateZoomSlot(double start, double end)
{
    const QSignalBlocker startBlocker(m_start);
    const QSignalBlocker endBlocker(m_end);
    m_start->setValue(std::min(start, end));
    m_end->setValue(std::max(start, end));
    selectionChangedSlot();
}

bool PartialLoadingWidget::isSelectionModified() const
{
    const ContextData& context = m_trace->context();
    if (m_timeSupported && (m_start->value() > context.startTime || m_end->value() < context.stopTime))
        return true;
    for (int row = 0; row < m_processes->count(); ++row) {
        if (m_processes->item(row)->checkState() != Qt::Checked)
            return true;
    }
    for (int row = 0; row < m_counters->topLevelItemCount(); ++row) {
        if (m_counters->topLevelItem(row)->checkState(0) != Qt::Checked)
            return true;
    }
    return !m_messages->isChecked() || !m_ioEvents->isChecked() || !m_collectives->isChecked();
}

void PartialLoadingWidget::selectionChangedSlot()
{
    if (m_modifiedLabel)
        m_modifiedLabel->setVisible(isSelectionModified());
}

void PartialLoadingWidget::okSlot()
{
    GeneralSettings& general = m_trace->impl()->effectiveSettings().general();
    const bool narrowed = m_timeSupported && m_end->value() > m_start->value()
        && (m_start->value() > m_trace->context().startTime || m_end->value() < m_trace->context().stopTime);
    general.setPartialLoadedTimeRange(narrowed ? TimeRange { m_start->value(), m_end->value() } : TimeRange {});

    std::vector<int> chosen;
    for (int row = 0; row < m_processes->count(); ++row) {
        const QListWidgetItem* item = m_processes->item(row);
        if (item->checkState() == Qt::Checked)
            chosen.push_back(item->data(Qt::UserRole).toInt());
    }
    const std::vector<int> ranges = CompressedSet<int>::fromValues(std::move(chosen)).toTupleList();
    general.setPartialLoadedProcesses(QList<int>(ranges.begin(), ranges.end()));

    QStringList counters;
    for (int row = 0; row < m_counters->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = m_counters->topLevelItem(row);
        if (item->checkState(0) == Qt::Checked)
            counters << item->text(0);
    }
    general.setCounterFilter(counters);
    general.setLoadMessages(m_messages->isChecked());
    general.setLoadIOEvents(m_ioEvents->isChecked());
    general.setLoadCollectives(m_collectives->isChecked());
    m_trace->loadEvents();
    emit continueLoading();
}
