#include "display/shared/SelectProcessDialog.h"

#include "widgets/SearchField.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

SelectProcessDialog::SelectProcessDialog(const std::vector<std::pair<QString, int>>& processes,
    const QPointer<QObject>& context, std::function<void(int)> apply, QWidget* parent)
    : QDialog(parent)
    , m_context(context)
    , m_apply(std::move(apply))
{
    setWindowTitle(tr("Select Process"));
    auto* layout = new QVBoxLayout(this);
    m_searchField = new SearchField(this);
    layout->addWidget(m_searchField);
    m_list = new QListWidget(this);
    // Traces can have very many processes: rows of one height lay out fast.
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const auto& [name, id] : processes) {
        auto* item = new QListWidgetItem(name, m_list);
        item->setData(Qt::UserRole, id);
    }
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);

    connect(m_searchField, &SearchField::changed, this, &SelectProcessDialog::applyFilter);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &SelectProcessDialog::itemDoubleClicked);
    connect(buttons, &QDialogButtonBox::accepted, this, &SelectProcessDialog::okClicked);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(360, 480);
}

void SelectProcessDialog::okClicked()
{
    if (!m_list)
        return;
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    if (selected.size() != 1)
        return;
    const int id = selected.front()->data(Qt::UserRole).toInt();
    if (m_context && m_apply)
        m_apply(id);
    accept();
}

void SelectProcessDialog::applyFilter()
{
    if (!m_list || !m_searchField)
        return;
    m_list->clearSelection();
    QListWidgetItem* first = nullptr;
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem* item = m_list->item(row);
        const bool shown = m_searchField->matches(item->text());
        item->setHidden(!shown);
        if (shown && !first)
            first = item;
    }
    if (first) {
        first->setSelected(true);
        m_list->setCurrentItem(first);
    }
}

void SelectProcessDialog::itemDoubleClicked(QListWidgetItem* item)
{
    if (!item || !m_list)
        return;
    m_list->clearSelection();
    item->setSelected(true);
    okClicked();
}
