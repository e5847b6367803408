#include "rpc/CtpErrorRegistration.h"

#include "rpc/ExceptionRegistry.h"
#include "serialization/CtpError.h"

#include <limits>
#include <stdexcept>

namespace intercom {

void registerCtpError(ExceptionRegistry& registry)
{
    registry.add<Ctp::Error>(
        [](std::int64_t errorCode, const std::string& description) {
            // Every error type fits 32 bits; anything else did not come from a Ctp::Error.
            if (errorCode < std::numeric_limits<Ctp::Error::Type>::min()
                || errorCode > std::numeric_limits<Ctp::Error::Type>::max())
                return std::make_exception_ptr(std::logic_error("[Unknown exception]: " + description));
            return std::make_exception_ptr(Ctp::Error(static_cast<Ctp::Error::Type>(errorCode), description));
        },
        [](const std::exception& error) -> std::int64_t {
            return dynamic_cast<const Ctp::Error&>(error).returnCode();
        });
}

} // namespace intercom
