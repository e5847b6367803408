#pragma once

#include "widgets/DialogButtonDecorator.h"

class ColorScaleEdit;

// "Color Scale Options": a colour scale editor with OK, Cancel and Apply;
// OK and Apply write the editor's choices into its settings.
class ColorScaleOptionDialog : public DialogButtonDecorator {
    Q_OBJECT

public:
    ColorScaleOptionDialog(ColorScaleEdit* editor, QWidget* parent = nullptr);
};
