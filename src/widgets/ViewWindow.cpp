#include "widgets/ViewWindow.h"

ViewWindow::ViewWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
}

ViewWindow::~ViewWindow() = default;

void ViewWindow::setTitleTexts(const QString& kindText, const QString& nameText, int duplicateNumber)
{
    m_kindText = kindText;
    m_nameText = nameText;
    m_duplicateNumber = duplicateNumber;
}
