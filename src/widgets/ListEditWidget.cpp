#include "widgets/ListEditWidget.h"

#include "widgets/ListEditWidgetCell.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

ListEditWidget::ListEditWidget(bool exclusive, QWidget* parent)
    : QWidget(parent)
    , m_addButton(new QPushButton(tr("&Add"), this))
    , m_editButton(new QPushButton(tr("&Edit"), this))
    , m_duplicateButton(new QPushButton(tr("&Duplicate"), this))
    , m_removeButton(new QPushButton(tr("&Remove"), this))
    , m_okButton(new QPushButton(tr("Ok"), this))
    , m_importButton(new QPushButton(tr("&Import..."), this))
    , m_exportButton(new QPushButton(tr("E&xport..."), this))
    , m_table(new QTableWidget(this))
    , m_exclusive(exclusive)
{
    auto* addShortcut = new QShortcut(QKeySequence("+"), this, nullptr, nullptr, Qt::WindowShortcut);
    connect(addShortcut, &QShortcut::activated, this, &ListEditWidget::add);
    m_addButton->setToolTip(tr("Create new rule (+)"));
    auto* removeShortcut = new QShortcut(QKeySequence::Delete, this, nullptr, nullptr, Qt::WindowShortcut);
    connect(removeShortcut, &QShortcut::activated, this, &ListEditWidget::removeClickedSlot);
    m_removeButton->setToolTip(tr("Remove selected rule (Del)"));

    m_table->setColumnCount(2);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_table, &QTableWidget::currentCellChanged, this, &ListEditWidget::currentCellChangedSlot);
    connect(m_table, &QTableWidget::itemDoubleClicked, this, &ListEditWidget::itemDoubleClickedSlot);

    connect(m_okButton, &QPushButton::clicked, this, &ListEditWidget::okClicked);
    connect(m_addButton, &QPushButton::clicked, this, &ListEditWidget::add);
    connect(m_editButton, &QPushButton::clicked, this, &ListEditWidget::editClickedSlot);
    connect(m_duplicateButton, &QPushButton::clicked, this, &ListEditWidget::duplicateClickedSlot);
    connect(m_removeButton, &QPushButton::clicked, this, &ListEditWidget::removeClickedSlot);
    connect(m_importButton, &QPushButton::clicked, this, &ListEditWidget::importClicked);
    connect(m_exportButton, &QPushButton::clicked, this, &ListEditWidget::exportClicked);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_addButton);
    buttons->addWidget(m_editButton);
    buttons->addWidget(m_duplicateButton);
    buttons->addWidget(m_removeButton);
    buttons->addStretch(1);
    buttons->addWidget(m_importButton);
    buttons->addWidget(m_exportButton);
    buttons->addStretch(10);
    buttons->addWidget(m_okButton);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_table, 3);
    layout->addLayout(buttons);

    for (QPushButton* button : { m_editButton, m_duplicateButton, m_removeButton, m_exportButton })
        button->setEnabled(false);
    rebuildTable();
}

void ListEditWidget::addItem(const ListEditWidget::Item& item)
{
    m_items.append(item);
    rebuildTable();
}

void ListEditWidget::clear()
{
    m_items.clear();
    rebuildTable();
}

void ListEditWidget::setDescription(int row, const QString& description)
{
    m_items[row].description = description;
    rebuildTable();
}

QString ListEditWidget::uniqueDescription(const QString& text)
{
    QString result = text;
    int n = 1;
    bool taken = true;
    while (taken) {
        taken = false;
        for (const Item& item : m_items) {
            if (item.description == result) {
                ++n;
                result = tr("%1 %2").arg(text, QString::number(n));
                taken = true;
                break;
            }
        }
    }
    return result;
}

int ListEditWidget::activeRow()
{
    if (!m_exclusive)
        return -1;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (QRadioButton* button = radioButton(row); button && button->isChecked())
            return row;
    }
    return -1;
}

void ListEditWidget::selectRow(int row)
{
    if (row >= 0 && row < m_table->rowCount())
        m_table->selectRow(row);
}

void ListEditWidget::setOkButtonVisible(bool visible)
{
    m_okButton->setVisible(visible);
}

QWidget* ListEditWidget::rowButton(int row) const
{
    if (row < 0 || row >= m_table->rowCount())
        return nullptr;
    auto* cell = qobject_cast<ListEditWidgetCell*>(m_table->cellWidget(row, 0));
    return cell ? cell->widget() : nullptr;
}

QRadioButton* ListEditWidget::radioButton(int row)
{
    return qobject_cast<QRadioButton*>(rowButton(row));
}

void ListEditWidget::rebuildTable()
{
    m_table->clear();
    m_table->setHorizontalHeaderLabels({ tr("Active"), tr("Description") });
    m_table->setRowCount(static_cast<int>(m_items.size()));
    m_table->resizeColumnToContents(0);
    for (int row = 0; row < m_items.size(); ++row) {
        const Item& entry = m_items[row];
        QWidget* button = nullptr;
        if (m_exclusive) {
            auto* radio = new QRadioButton(m_table);
            // Exclusivity is kept by activeItemChangedSlot across cells.
            radio->setAutoExclusive(false);
            radio->setChecked(entry.active);
            connect(radio, &QRadioButton::toggled, this, &ListEditWidget::activeItemChangedSlot);
            button = radio;
        } else {
            auto* check = new QCheckBox(m_table);
            check->setCheckState(entry.active ? Qt::Checked : Qt::Unchecked);
            connect(check, &QCheckBox::stateChanged, this, &ListEditWidget::itemClickedSlot);
            button = check;
        }
        m_table->setCellWidget(row, 0, new ListEditWidgetCell(button, m_table));
        auto* description = new QTableWidgetItem(entry.description);
        if (entry.conflict) {
            description->setIcon(QIcon::fromTheme("dialog-cancel", QIcon(":/icons/misc-gui/cancel.png")));
            description->setBackground(QBrush(QColor(255, 150, 150), Qt::SolidPattern));
        }
        description->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        m_table->setItem(row, 1, description);
    }
    if (m_table->rowCount() > 0)
        m_table->selectRow(0);
}

void ListEditWidget::currentCellChangedSlot()
{
    const int row = m_table->currentRow();
    const bool editable = isEntryRow(row) && m_items[row].editable;
    for (QPushButton* button : { m_editButton, m_duplicateButton, m_removeButton, m_exportButton })
        button->setEnabled(editable);
}

void ListEditWidget::editClickedSlot()
{
    const int row = m_table->currentRow();
    if (isEntryRow(row) && m_items[row].editable)
        emit edit(row);
}

void ListEditWidget::itemDoubleClickedSlot()
{
    editClickedSlot();
}

void ListEditWidget::removeClickedSlot()
{
    const int row = m_table->currentRow();
    // Fixed entries (the filter list's "None") stay, also through Delete.
    if (!isEntryRow(row) || !m_items[row].editable)
        return;
    m_items.removeAt(row);
    m_table->removeRow(row);
    currentCellChangedSlot();
    emit remove(row);
    if (m_exclusive && m_table->rowCount() > 0 && activeRow() < 0)
        if (QRadioButton* first = radioButton(0))
            first->setChecked(true);
}

void ListEditWidget::duplicateClickedSlot()
{
    const int row = m_table->currentRow();
    if (!isEntryRow(row))
        return;
    const QString description = m_items[row].description;
    const qsizetype copyAt = description.indexOf(tr(" copy"));
    const QString base = copyAt < 0 ? description : description.left(copyAt);
    const QString name = uniqueDescription(base + tr(" copy"));
    const bool active = m_exclusive ? false : m_items[row].active;
    m_items.append({ name, active, false, true });
    rebuildTable();
    emit duplicate(row, name, active);
    for (int i = 0; i < m_table->rowCount(); ++i) {
        if (m_table->item(i, 1) && m_table->item(i, 1)->text() == name) {
            m_table->clearSelection();
            m_table->selectRow(i);
            break;
        }
    }
}

void ListEditWidget::itemClickedSlot()
{
    auto* check = qobject_cast<QCheckBox*>(sender());
    if (m_exclusive || !check)
        return;
    const bool active = check->checkState() == Qt::Checked;
    for (int row = 0; row < m_table->rowCount() && row < m_items.size(); ++row) {
        if (rowButton(row) == check && m_items[row].active != active) {
            m_items[row].active = active;
            emit itemStateChanged(row, active);
        }
    }
}

void ListEditWidget::activeItemChangedSlot()
{
    auto* radio = qobject_cast<QRadioButton*>(sender());
    if (!radio || !m_exclusive || m_updating)
        return;
    m_updating = true;
    radio->blockSignals(true);
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (QRadioButton* button = radioButton(row))
            button->setChecked(false);
    }
    radio->setChecked(true);
    radio->blockSignals(false);
    m_updating = false;
    emit activeItemChanged();
}
