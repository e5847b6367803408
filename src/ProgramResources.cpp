#include "ProgramResources.h"

#include <QtGlobal>

#include <mutex>

// The macro declares the resource's initialiser in the enclosing namespace,
// which must be the global one.
static void initialiseProgramResources()
{
    Q_INIT_RESOURCE(orvane);
}

void registerProgramResources()
{
    static std::once_flag once;
    std::call_once(once, initialiseProgramResources);
}

QIcon actionIcon(const QString& themeName)
{
    registerProgramResources();
    return QIcon::fromTheme(themeName, QIcon(QStringLiteral(":/icons/menus/%1.svg").arg(themeName)));
}

QIcon programIcon()
{
    registerProgramResources();
    return QIcon::fromTheme(QStringLiteral("orvane"), QIcon(QStringLiteral(":/icons/apps/orvane.svg")));
}
