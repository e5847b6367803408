#include "widgets/DialogButtonDecorator.h"

#include <QLayout>
#include <QPushButton>
#include <QVBoxLayout>

DialogButtonDecorator::DialogButtonDecorator(
    QWidget* content, QWidget* parent, QDialogButtonBox::StandardButtons buttons)
    : QDialog(parent)
    // A missing content would leave the frame without anything to show; an
    // empty widget keeps the dialog usable instead of crashing.
    , m_content(content != nullptr ? content : new QWidget(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setWindowTitle(m_content->windowTitle());

    m_buttonBox = new QDialogButtonBox(buttons, Qt::Horizontal, this);
    connectApply();
    connectCancel();
    connectOk();
    connectClose();

    if (QLayout* contentLayout = m_content->layout()) {
        contentLayout->setContentsMargins(0, 0, 0, 0);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_content);
    layout->addWidget(m_buttonBox);
}

void DialogButtonDecorator::connectApply()
{
    QPushButton* apply = m_buttonBox->button(QDialogButtonBox::Apply);
    if (apply == nullptr) {
        return;
    }
    // Only the untranslated text gets a mnemonic; a translation keeps its own.
    if (apply->text() == QLatin1String("Apply")) {
        apply->setText(tr("&Apply"));
    }
    connect(apply, &QPushButton::clicked, this, [this] {
        emit applyButtonPressed();
        emit accepted();
    });
}

void DialogButtonDecorator::connectCancel()
{
    QPushButton* cancel = m_buttonBox->button(QDialogButtonBox::Cancel);
    if (cancel == nullptr) {
        return;
    }
    cancel->setDefault(false);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, [this] {
        emit cancelButtonPressed();
        reject();
    });
}

void DialogButtonDecorator::connectOk()
{
    QPushButton* ok = m_buttonBox->button(QDialogButtonBox::Ok);
    if (ok == nullptr) {
        return;
    }
    ok->setDefault(true);
    ok->setAutoDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] {
        emit okButtonPressed();
        accept();
    });
}

void DialogButtonDecorator::connectClose()
{
    QPushButton* closeButton = m_buttonBox->button(QDialogButtonBox::Close);
    if (closeButton == nullptr) {
        return;
    }
    closeButton->setDefault(true);
    closeButton->setAutoDefault(true);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
}
