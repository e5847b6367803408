#include "settings/MessageFilterSettings.h"

MessageFilterSettings::MessageFilterSettings() = default;

MessageFilterSettings::~MessageFilterSettings() = default;

QString MessageFilterSettings::title() const
{
    return tr("Messages");
}

QString MessageFilterSettings::storageName() const
{
    return QStringLiteral("MessageFilter");
}

FilterSettings::RuleKind MessageFilterSettings::ruleKind() const
{
    return MessageRules;
}
