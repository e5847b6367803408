#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>

class PartialLoadingWidget;
class TraceDb;

// "Open Subset": the choices of a partial load in a dialog of its own.
// Accepted once the load has been started; rejected by Cancel.
class PartialLoadingDialog : public QDialog {
    Q_OBJECT

public:
    explicit PartialLoadingDialog(std::shared_ptr<TraceDb> trace, QWidget* parent = nullptr);

    PartialLoadingWidget* widget() const { return m_widget; }

private:
    PartialLoadingWidget* m_widget;
};
