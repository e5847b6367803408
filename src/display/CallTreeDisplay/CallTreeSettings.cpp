#include "display/CallTreeDisplay/CallTreeSettings.h"

CallTreeSettings::CallTreeSettings()
    : showMinCount(registerKey<bool>("showMinCount", false))
    , showMaxCount(registerKey<bool>("showMaxCount", false))
    , showMinHits(registerKey<bool>("showMinHits", false))
    , showMaxHits(registerKey<bool>("showMaxHits", false))
    , showMinIncTime(registerKey<bool>("showMinIncTime", true))
    , showMaxIncTime(registerKey<bool>("showMaxIncTime", true))
    , showMinExcTime(registerKey<bool>("showMinExcTime", false))
    , showMaxExcTime(registerKey<bool>("showMaxExcTime", false))
    , showCount(registerKey<bool>("showCount", false))
    , showHits(registerKey<bool>("showHits", false))
    , showIncTime(registerKey<bool>("showIncTime", true))
    , showExcTime(registerKey<bool>("showExcTime", false))
    , showCaption(registerKey<bool>("showCaption", true))
    , useNotation(registerKey<bool>("useNotation", false))
    , process(registerKey<QString>("process", QString()))
    , eventMode(
          registerKey<EventMode>("eventMode", EventMode::ApplyGlobal, within(EventMode::ApplyGlobal, EventMode::Both)))
{
}

QString CallTreeSettings::title() const
{
    return tr("Call Tree");
}

QString CallTreeSettings::displayId() const
{
    return QStringLiteral("CallTree");
}

QVariantHash CallTreeSettings::defaultDisplayState() const
{
    return freshState<CallTreeSettings>();
}
