#include "widgets/WidgetMetaTypes.h"

#include "shared/ClientMetaTypes.h"

#include <QAction>
#include <QMetaType>
#include <QWidget>

void registerWidgetMetaTypes()
{
    registerClientMetaTypes();
    qRegisterMetaType<QWidget*>("QWidget*");
    qRegisterMetaType<QAction*>("QAction*");
}
