#include "settings/BaseSettings.h"

BaseSettings::BaseSettings() = default;

BaseSettings::~BaseSettings() = default;

void BaseSettings::setModified(bool modified)
{
    m_modified = modified;
    emit change();
}
