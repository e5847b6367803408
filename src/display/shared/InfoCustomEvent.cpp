#include "display/shared/InfoCustomEvent.h"

#include <utility>

InfoCustomEvent::InfoCustomEvent(int kind, QString text)
    : InfoItem(kind)
    , m_text(std::move(text))
{
}
