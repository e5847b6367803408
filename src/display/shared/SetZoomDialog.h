#pragma once

#include "widgets/DialogButtonDecorator.h"

#include <functional>

class SetZoomWidget;
class TraceDb;

// The zoom form in a modal dialog with OK, Cancel and Apply: OK and Apply both apply the typed values, Apply keeps
// the dialog open. Callers connect the form's applyZoom before exec().
class SetZoomDialog : public DialogButtonDecorator {
    Q_OBJECT

public:
    SetZoomDialog(TraceDb* trace, QWidget* parent, bool showOffset);

    SetZoomWidget* zoomWidget() const;

    // The smallest zoom width a typed range may have.
    static constexpr double smallestZoom = 0.000001;
    // Shows the dialog modally over parent; every OK or Apply hands the typed range to apply while parent lives.
    // A runner replaces exec(), so tests can fill in and close the dialog.
    static void run(TraceDb* trace, QWidget* parent, bool showOffset, const std::function<void(double, double)>& apply,
        const std::function<void(QDialog&)>& runner = {});

private:
    void updateButtons();
};
