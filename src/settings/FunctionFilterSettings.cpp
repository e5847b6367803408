#include "settings/FunctionFilterSettings.h"

FunctionFilterSettings::FunctionFilterSettings() = default;

FunctionFilterSettings::~FunctionFilterSettings() = default;

QString FunctionFilterSettings::title() const
{
    return tr("Functions");
}

QString FunctionFilterSettings::storageName() const
{
    return QStringLiteral("FunctionFilters");
}

FilterSettings::RuleKind FunctionFilterSettings::ruleKind() const
{
    return FunctionRules;
}
