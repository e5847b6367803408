#include "widgets/AuthenticationDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

AuthenticationDialog::AuthenticationDialog(QWidget* parent)
    : QDialog(parent)
    , m_userEdit(new QLineEdit(this))
    , m_passwordEdit(new QLineEdit(this))
{
    setModal(true);
    setWindowTitle(tr("Server Authentication"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    connect(m_userEdit, &QLineEdit::textChanged, this, &AuthenticationDialog::updateOKButtonSlot);
    connect(m_passwordEdit, &QLineEdit::textChanged, this, &AuthenticationDialog::updateOKButtonSlot);

    auto* buttons = new QDialogButtonBox(this);
    m_okButton = buttons->addButton(QDialogButtonBox::Ok);
    m_okButton->setEnabled(false);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    connect(m_okButton, &QPushButton::clicked, this, &AuthenticationDialog::acceptedSlot);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QFormLayout;
    auto* userLabel = new QLabel(tr("User:"), this);
    userLabel->setBuddy(m_userEdit);
    auto* passwordLabel = new QLabel(tr("Password:"), this);
    passwordLabel->setBuddy(m_passwordEdit);
    layout->addRow(userLabel, m_userEdit);
    layout->addRow(passwordLabel, m_passwordEdit);
    layout->addRow(buttons);
    setLayout(layout);
}

void AuthenticationDialog::setUser(const QString& user)
{
    m_user = user;
    m_userEdit->setText(user);
}

void AuthenticationDialog::setPassword(const QString& password)
{
    m_password = password;
    m_passwordEdit->setText(password);
}

void AuthenticationDialog::acceptedSlot()
{
    m_user = m_userEdit->text();
    m_password = m_passwordEdit->text();
    accept();
}

void AuthenticationDialog::updateOKButtonSlot()
{
    m_okButton->setEnabled(!m_userEdit->text().isEmpty() && !m_passwordEdit->text().isEmpty());
}
