#pragma once

#include "widgets/DialogButtonDecorator.h"

class CustomHeightWidget;

// Asks for a custom row height of a timeline display with OK, Apply and
// Cancel; the display connects the button signals and reads the spin box.
class CustomHeightDialog : public DialogButtonDecorator {
    Q_OBJECT
public:
    explicit CustomHeightDialog(QWidget* parent = nullptr);

    CustomHeightWidget* heightWidget() const;
};
