#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

// Asks for a user name and a password when a server connection has to
// authenticate. It only collects the two texts; the password is never echoed
// and goes nowhere but into this dialog.
class AuthenticationDialog : public QDialog {
    Q_OBJECT
public:
    explicit AuthenticationDialog(QWidget* parent = nullptr);

    void setUser(const QString& user);
    void setPassword(const QString& password);
    const QString& user() const { return m_user; }
    const QString& password() const { return m_password; }

private slots:
    void acceptedSlot();
    void updateOKButtonSlot();

private:
    QLineEdit* m_userEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QPushButton* m_okButton = nullptr;
    QString m_user;
    QString m_password;
};
