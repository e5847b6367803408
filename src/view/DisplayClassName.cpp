#include "view/DisplayClassName.h"

#include "display/shared/CataloguedDisplay.h"
#include "display/shared/DisplayPluginInterface.h"

QString displayClassName(DisplayPluginInterface* display)
{
    if (!display || !display->object())
        return {};
    // Every catalogued kind shares one class; the kind carries the name.
    if (const auto* catalogued = qobject_cast<const CataloguedDisplay*>(display->object()))
        return QString::fromLatin1(catalogued->kind().className);
    return QString::fromLatin1(display->object()->metaObject()->className());
}
