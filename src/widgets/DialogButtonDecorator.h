#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QPointer>

// Turns a content widget into a dialog with a standard button row. Owners
// react to the three button signals; OK and Cancel also end the dialog, Apply
// keeps it open so several values can be applied in a row.
class DialogButtonDecorator : public QDialog {
    Q_OBJECT
public:
    DialogButtonDecorator(QWidget* content, QWidget* parent, QDialogButtonBox::StandardButtons buttons);

    QWidget* content() const { return m_content; }
    QDialogButtonBox* buttonBox() const { return m_buttonBox; }

signals:
    void okButtonPressed();
    void cancelButtonPressed();
    void applyButtonPressed();

private:
    void connectApply();
    void connectCancel();
    void connectOk();
    void connectClose();

    QPointer<QDialogButtonBox> m_buttonBox;
    QPointer<QWidget> m_content;
};
