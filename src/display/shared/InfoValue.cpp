#include "display/shared/InfoValue.h"

InfoValue::InfoValue(int kind, double value, int numberFormat, int comparisonGroup)
    : InfoItem(kind)
    , m_value(value)
    , m_numberFormat(numberFormat)
    , m_comparisonGroup(comparisonGroup)
{
}

bool InfoValue::isComparable(const InfoValue& other) const
{
    return m_numberFormat == other.m_numberFormat && m_comparisonGroup == other.m_comparisonGroup;
}
