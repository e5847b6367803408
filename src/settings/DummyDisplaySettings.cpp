#include "settings/DummyDisplaySettings.h"

QString DummyDisplaySettings::title() const
{
    return QStringLiteral("DummyDisplaySettings");
}

QString DummyDisplaySettings::displayId() const
{
    return QStringLiteral("Dummy");
}

int DummyDisplaySettings::category() const
{
    return None;
}

QVariantHash DummyDisplaySettings::defaultDisplayState() const
{
    return {};
}

void DummyDisplaySettings::restoreState(const QVariantHash&) { }
