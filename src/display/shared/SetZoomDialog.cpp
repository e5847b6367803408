#include "display/shared/SetZoomDialog.h"

#include "display/shared/SetZoomWidget.h"

#include <QPushButton>

SetZoomDialog::SetZoomDialog(TraceDb* trace, QWidget* parent, bool showOffset)
    // The decorator's layout takes ownership of the parentless form.
    : DialogButtonDecorator(new SetZoomWidget(trace, nullptr, showOffset), parent,
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    SetZoomWidget* form = zoomWidget();
    // OK accepts and closes, Apply emits accepted and stays open, Cancel rejects: both OK and Apply apply.
    connect(this, &QDialog::accepted, form, &SetZoomWidget::applySlot);
    connect(form, &SetZoomWidget::changed, this, &SetZoomDialog::updateButtons);
}

SetZoomWidget* SetZoomDialog::zoomWidget() const
{
    return qobject_cast<SetZoomWidget*>(content());
}

void SetZoomDialog::updateButtons()
{
    const bool valid = zoomWidget() && zoomWidget()->isInputValid();
    for (const auto button : { QDialogButtonBox::Ok, QDialogButtonBox::Apply }) {
        if (QPushButton* push = buttonBox()->button(button))
            push->setEnabled(valid);
    }
}

void SetZoomDialog::run(TraceDb* trace, QWidget* parent, bool showOffset,
    const std::function<void(double, double)>& apply, const std::function<void(QDialog&)>& runner)
{
    SetZoomDialog dialog(trace, parent, showOffset);
    dialog.setModal(true);
    connect(dialog.zoomWidget(), &SetZoomWidget::applyZoom, parent, apply);
    if (runner)
        runner(dialog);
    else
        dialog.exec();
}
