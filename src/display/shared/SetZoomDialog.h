#pragma once

#include "widgets/DialogButtonDecorator.h"

class SetZoomWidget;
class TraceDb;

// The zoom form in a modal dialog with OK, Cancel and Apply: OK and Apply both apply the typed values, Apply keeps
// the dialog open. Callers connect the form's applyZoom before exec().
class SetZoomDialog : public DialogButtonDecorator {
    Q_OBJECT

public:
    SetZoomDialog(TraceDb* trace, QWidget* parent, bool showOffset);

    SetZoomWidget* zoomWidget() const;

private:
    void updateButtons();
};
