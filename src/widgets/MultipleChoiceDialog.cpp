#include "widgets/MultipleChoiceDialog.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

MultipleChoiceDialog::MultipleChoiceDialog(const QStringList& items)
    : QDialog(nullptr)
    , m_list(new QListWidget(this))
    , m_searchField(new SearchField(this))
{
    m_list->addItems(items);
    auto* buttons = new QDialogButtonBox(this);
    m_okButton = buttons->addButton(QDialogButtonBox::Ok);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(m_searchField);
    layout->addWidget(buttons);

    connect(m_searchField, &SearchField::changed, this, &MultipleChoiceDialog::filter);
    connect(m_okButton, &QPushButton::clicked, this, &MultipleChoiceDialog::choose);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // OK only while there is a text to report.
    connect(m_list, &QListWidget::currentItemChanged, this,
        [this](QListWidgetItem* current) { m_okButton->setEnabled(current != nullptr); });
    m_list->setCurrentRow(items.isEmpty() ? -1 : 0);
    m_okButton->setEnabled(m_list->currentItem() != nullptr);
}

MultipleChoiceDialog::~MultipleChoiceDialog() = default;

void MultipleChoiceDialog::filter()
{
    QListWidgetItem* firstShown = nullptr;
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem* item = m_list->item(row);
        const bool shown = m_searchField->matches(item->text());
        item->setHidden(!shown);
        if (shown && !firstShown)
            firstShown = item;
    }
    // OK reports what the user sees: a current item the filter hides gives
    // way to the first one shown, or to none.
    QListWidgetItem* current = m_list->currentItem();
    if (current && current->isHidden())
        m_list->setCurrentItem(firstShown);
}

void MultipleChoiceDialog::choose()
{
    const QListWidgetItem* current = m_list->currentItem();
    if (!current || current->isHidden())
        return;
    emit itemSelected(current->text());
    accept();
}
