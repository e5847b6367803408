#include "widgets/ViewWindow.h"

ViewWindow::ViewWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
}

ViewWindow::~ViewWindow() = default;
