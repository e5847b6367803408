#include "opendialog/WaitingForServerConnection.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

WaitingForServerConnection::WaitingForServerConnection(const QString& location, QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setWindowTitle(tr("Waiting for connection to: ") + location);
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(tr("Asking the server what \"%1\" is...").arg(location), this);
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    layout->addWidget(text);
    auto* busy = new QProgressBar(this);
    busy->setRange(0, 0);
    layout->addWidget(busy);
    layout->addStretch();
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* stop = buttons->addButton(tr("&Stop"), QDialogButtonBox::RejectRole);
    stop->setToolTip(tr("Stop waiting and open nothing"));
    connect(stop, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(buttons);
}

void WaitingForServerConnection::finish()
{
    m_finished = true;
    close();
}
