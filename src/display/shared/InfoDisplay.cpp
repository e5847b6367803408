#include "display/shared/InfoDisplay.h"

#include <utility>

InfoDisplay::InfoDisplay(QString displayName)
    : InfoItem(displayKind)
    , m_displayName(std::move(displayName))
{
}
