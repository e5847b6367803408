#include "widgets/CustomHeightDialog.h"

#include "widgets/CustomHeightWidget.h"

CustomHeightDialog::CustomHeightDialog(QWidget* parent)
    // The decorator's layout takes ownership of the parentless content.
    : DialogButtonDecorator(
        new CustomHeightWidget, parent, QDialogButtonBox::Ok | QDialogButtonBox::Apply | QDialogButtonBox::Cancel)
{
    setWindowTitle(tr("Custom Height"));
}

CustomHeightWidget* CustomHeightDialog::heightWidget() const
{
    return qobject_cast<CustomHeightWidget*>(content());
}
