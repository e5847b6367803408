#include "settings/ProcessFilterSettings.h"

ProcessFilterSettings::ProcessFilterSettings() = default;

ProcessFilterSettings::~ProcessFilterSettings() = default;

QString ProcessFilterSettings::title() const
{
    return tr("Processes");
}

QString ProcessFilterSettings::storageName() const
{
    return QStringLiteral("ProcessFilter");
}

FilterSettings::RuleKind ProcessFilterSettings::ruleKind() const
{
    return ProcessRules;
}
