#include "shared/formatting/BaseLinearScaleLabelFormatter.h"

#include <utility>

BaseLinearScaleLabelFormatter::BaseLinearScaleLabelFormatter(QString unit)
    : m_unit(std::move(unit))
{
}

BaseLinearScaleLabelFormatter::~BaseLinearScaleLabelFormatter() = default;
