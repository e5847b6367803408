#include "display/ProcessTimelineDisplay/ProcessTimelineDisplaySettings.h"

#include "utils/QtVariantConversion.h"

namespace {

// Taller rows than any screen is high are as wrong as none.
constexpr unsigned int tallestRow = 4096;

const QString retiredExclusiveKey = QStringLiteral("exclusiveSumMode");

} // namespace

ProcessTimelineDisplaySettings::ProcessTimelineDisplaySettings()
    : processName(registerKey<QString>("processName", QString()))
    , inclusiveSumMode(registerKey<bool>("inclusiveSumMode", true))
    , showStates(registerKey<bool>("showStates", true))
    , showMessages(registerKey<bool>("showMessages", true))
    , showIO(registerKey<bool>("showIO", true))
    , showMarkers(registerKey<bool>("showMarkers", true))
    , showCaption(registerKey<bool>("showCaption", true))
    , showFind(registerKey<bool>("showFind", false))
    , findName(registerKey<QString>("findName", QString()))
    , findType(registerKey<int>("findType", 0))
    , fitToChart(registerKey<bool>("fitToChart", false))
    , textHeight(registerKey<bool>("textHeight", true))
    , fitToCustomHeight(registerKey<bool>("fitToCustomHeight", false))
    , customHeight(registerKey<unsigned int>("customHeight", 20, within(1u, tallestRow)))
    , eventMode(
          registerKey<EventMode>("eventMode", EventMode::ApplyGlobal, within(EventMode::ApplyGlobal, EventMode::Both)))
{
}

QString ProcessTimelineDisplaySettings::title() const
{
    return tr("Process Timeline");
}

QString ProcessTimelineDisplaySettings::displayId() const
{
    return QStringLiteral("ProcessTimelineDisplay");
}

QVariantHash ProcessTimelineDisplaySettings::defaultDisplayState() const
{
    return freshState<ProcessTimelineDisplaySettings>();
}

// Signals are held back so that the restore announces itself once, with
// restored(); like every restore it leaves the modified flag alone.
void ProcessTimelineDisplaySettings::restoreState(const QVariantHash& state)
{
    const bool wereBlocked = blockSignals(true);
    const auto retired = state.constFind(retiredExclusiveKey);
    if (retired != state.cend()) {
        const bool wasModified = isModified();
        inclusiveSumMode.setValue(!utils::fromVariant<bool>(retired.value()));
        setModified(wasModified);
    }
    DisplaySettings::restoreState(state);
    blockSignals(wereBlocked);
    emit restored();
}
