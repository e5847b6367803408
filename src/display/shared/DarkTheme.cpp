#include "display/shared/DarkTheme.h"

#include "utils/Colors.h"

#include <QGuiApplication>
#include <QPalette>

bool isDarkTheme()
{
    return utils::contrastColor(QGuiApplication::palette().color(QPalette::Base)) == QColor(Qt::white);
}
