#include "settings/TraceSettingsError.h"

TraceSettingsError::TraceSettingsError(QObject* parent)
    : BaseError(parent)
{
}

TraceSettingsError::~TraceSettingsError() = default;
