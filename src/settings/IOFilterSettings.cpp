#include "settings/IOFilterSettings.h"

IOFilterSettings::IOFilterSettings() = default;

IOFilterSettings::~IOFilterSettings() = default;

QString IOFilterSettings::title() const
{
    return tr("I/O Events");
}

QString IOFilterSettings::storageName() const
{
    return QStringLiteral("IOFilter");
}

FilterSettings::RuleKind IOFilterSettings::ruleKind() const
{
    return IORules;
}
