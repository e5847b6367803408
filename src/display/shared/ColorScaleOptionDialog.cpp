#include "display/shared/ColorScaleOptionDialog.h"

#include "display/shared/ColorScaleEdit.h"

ColorScaleOptionDialog::ColorScaleOptionDialog(ColorScaleEdit* editor, QWidget* parent)
    : DialogButtonDecorator(editor, parent, QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply)
{
    setWindowTitle(tr("Color Scale Options"));
    if (!editor)
        return;
    connect(this, &QDialog::accepted, editor, &ColorScaleEdit::apply);
    connect(this, &DialogButtonDecorator::applyButtonPressed, editor, &ColorScaleEdit::apply);
}
