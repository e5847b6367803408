#include "formats/TraceFormatRegistration.h"

#include "formats/ChromeTraceFormat.h"
#include "formats/Otf1Format.h"
#include "formats/Otf2Format.h"
#include "worker/session/TraceFormats.h"
#include "worker/store/SessionInterface.h"

#include <memory>
#include <string>

namespace Formats {

void registerTraceFormats()
{
    Worker::TraceFormatRegistry& registry = Worker::traceFormatRegistry();
    registry.add(TraceFormatKind::Otf2, [](const std::string& fileName, Worker::SessionInterface& session) {
        return std::make_unique<Otf2Format>(fileName, &session);
    });
    registry.add(TraceFormatKind::Otf, [](const std::string& fileName, Worker::SessionInterface& session) {
        return std::make_unique<OtfFormat>(fileName, &session);
    });
    registry.add(TraceFormatKind::ChromeTrace, [](const std::string& fileName, Worker::SessionInterface& session) {
        return std::make_unique<ChromeTraceFormat>(fileName, &session);
    });
    registry.addStreamed(TraceFormatKind::ChromeTrace,
        [](const std::string& fileName, std::shared_ptr<Worker::FileReader> input, Worker::SessionInterface& session) {
            return std::make_unique<ChromeTraceFormat>(fileName, std::move(input), &session);
        });
}

} // namespace Formats
