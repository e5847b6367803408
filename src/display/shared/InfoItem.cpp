#include "display/shared/InfoItem.h"

InfoItem::InfoItem(int kind)
    : m_kind(kind)
{
}

InfoItem::~InfoItem() = default;
