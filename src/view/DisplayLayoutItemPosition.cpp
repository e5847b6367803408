#include "view/DisplayLayoutItemPosition.h"

void DisplayLayoutItemPosition::registerMetaType()
{
    qRegisterMetaType<DisplayLayoutItemPosition>();
    qRegisterMetaType<QList<DisplayLayoutItemPosition>>();
}
