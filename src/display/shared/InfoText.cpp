#include "display/shared/InfoText.h"

#include <utility>

InfoText::InfoText(int kind, QString text)
    : InfoItem(kind)
    , m_text(std::move(text))
{
}
