#pragma once

#include "display/shared/InfoItem.h"

// A context row with a number: the context view formats it by its number
// format and compares two values only within one format and group.
class InfoValue : public InfoItem {
    Q_OBJECT

public:
    InfoValue(int kind, double value, int numberFormat = 0, int comparisonGroup = 0);

    double value() const { return m_value; }
    int numberFormat() const { return m_numberFormat; }
    int comparisonGroup() const { return m_comparisonGroup; }
    bool isComparable(const InfoValue& other) const;

private:
    double m_value;
    int m_numberFormat;
    int m_comparisonGroup;
};
