#include "view/PartialLoadingDialog.h"

#include "view/PartialLoadingWidget.h"

#include <QVBoxLayout>

PartialLoadingDialog::PartialLoadingDialog(std::shared_ptr<TraceDb> trace, QWidget* parent)
    : QDialog(parent)
    , m_widget(new PartialLoadingWidget(std::move(trace), this))
{
    setWindowTitle(tr("Open Subset"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_widget);
    setAttribute(Qt::WA_DeleteOnClose);
    connect(m_widget, &PartialLoadingWidget::continueLoading, this, &QDialog::accept);
    connect(m_widget, &PartialLoadingWidget::cancel, this, &QDialog::reject);
}
