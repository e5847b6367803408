#include "settings/CollectiveFilterSettings.h"

CollectiveFilterSettings::CollectiveFilterSettings() = default;

CollectiveFilterSettings::~CollectiveFilterSettings() = default;

QString CollectiveFilterSettings::title() const
{
    return tr("Collective Operations");
}

QString CollectiveFilterSettings::storageName() const
{
    return QStringLiteral("CollectiveFilter");
}

FilterSettings::RuleKind CollectiveFilterSettings::ruleKind() const
{
    return CollectiveRules;
}
