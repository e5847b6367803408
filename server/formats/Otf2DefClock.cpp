// ClockProperties and InterruptGenerator definitions.

#include "formats/Otf2Data.h"
#include "formats/Otf2Format.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

constexpr std::uint64_t exactDoubleLimit = std::uint64_t { 1 } << 53;

// "%g" of a double.
std::string formatG(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

} // namespace

OTF2_CallbackCode Otf2Data::HandleClockProperties(std::uint64_t timerResolution, std::uint64_t globalOffset,
    std::uint64_t traceLength, std::uint64_t realtimeTimestamp)
{
    // Values beyond 2^53 lose precision as doubles: reported, then used.
    auto checkPrecision = [this](std::uint64_t value) {
        const double asDouble = static_cast<double>(value);
        if (value > exactDoubleLimit) {
            messageStream << recordName << ": " << undefinedLocation << "@" << value << ": "
                          << "The time indicates a degradation in precision if very large 64 bit integers are "
                          << "converted to double precision floating point values (mantissa with less than 64 bit).";
            flushEventWarning(asDouble, UniFmt::PrecisionReduced);
        }
        return asDouble;
    };
    const double resolution = checkPrecision(timerResolution);
    const double length = checkPrecision(traceLength);

    if (hasClockProperties) {
        definitionHead() << "Multiple ClockProperties records.";
        flushDefinitionWarning(UniFmt::PropertyIgnored);
    }
    this->globalOffset = globalOffset;
    this->traceLength = traceLength;
    hasClockProperties = true;

    // A resolution of 0 would make the period infinite: left unset.
    if (timerResolution == 0) {
        definitionHead() << "Timer resolution 0 ignored";
        flushDefinitionWarning(UniFmt::RangeViolated);
    } else {
        traceStore().setClockPeriod(1.0 / resolution);
    }
    traceStore().setTimeRange(0.0, length);
    if (realtimeTimestamp != std::numeric_limits<std::uint64_t>::max())
        traceStore().setStartUnixTime(static_cast<double>(realtimeTimestamp) / 1e9);
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleInterruptGenerator(std::uint32_t self, std::uint32_t name, std::uint32_t mode,
    std::uint32_t base, std::int64_t exponent, std::uint64_t period)
{
    if (!format->session().isMaster())
        return OTF2_CALLBACK_SUCCESS;
    traceStore().addComment("Interrupt Generator (" + std::to_string(self) + "):");
    traceStore().addComment("Name: " + stringText(name));
    const char* modeText = mode == 0 ? "Time based" : mode == 1 ? "Count based" : "Unknown";
    traceStore().addComment(std::string("Mode: ") + modeText);
    double factor = 1.0;
    if (base == 0)
        factor = std::pow(2.0, static_cast<double>(exponent));
    else if (base == 1)
        factor = std::pow(10.0, static_cast<double>(exponent));
    traceStore().addComment("Period: " + formatG(static_cast<double>(period) * factor));
    return OTF2_CALLBACK_SUCCESS;
}
