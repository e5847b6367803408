#pragma once

// A small synthetic trace for the per-group timeline tests: eight locations
// with nested calls, messages (one without receiver, one atomic RMA
// operation per location) and I/O operations of two paradigms.

#include "worker/store/UniFmtTypes.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace grouptimelinestest {

constexpr std::int32_t locationCount = 8;
constexpr std::int32_t posixParadigm = 3;
constexpr std::int32_t mpiIoParadigm = 4;
constexpr std::int32_t atomicType = -5;
inline const double notANumber = std::numeric_limits<double>::quiet_NaN();
inline const double infinity = std::numeric_limits<double>::infinity();

struct Call {
    bool enter;
    std::int32_t function;
    double time;
};

// The whole synthetic trace, as every reader would deliver it.
struct SyntheticTrace {
    std::vector<std::vector<Call>> calls;
    std::vector<UniFmtTypes::MessageData> messages;
    std::vector<UniFmtTypes::IoEvent> ioEvents;

    SyntheticTrace()
    {
        calls.resize(locationCount);
        for (std::int32_t l = 0; l < locationCount; ++l) {
            // Location l spends [10 + l, 60 + 3l) in function 1, nested calls of
            // function 2 (and 3 on odd locations) inside.
            const double base = 10 + l;
            auto& c = calls[static_cast<std::size_t>(l)];
            c.push_back({ true, 1, base });
            c.push_back({ true, 2, base + 5 });
            if (l % 2 == 1) {
                c.push_back({ true, 3, base + 8 });
                c.push_back({ false, 0, base + 12 + l });
            }
            c.push_back({ false, 0, base + 20 });
            c.push_back({ false, 0, base + 50 + 2 * l });
            if (l % 3 == 0) {
                c.push_back({ true, 3, 80.0 + l });
                c.push_back({ false, 0, 90 });
            }
        }
        // Messages from every location to the next, some without receiver,
        // on two communicators and three tags, one atomic RMA operation.
        for (std::int32_t l = 0; l < locationCount; ++l) {
            for (int k = 0; k < 6; ++k) {
                UniFmtTypes::MessageData m;
                m.communicator = k % 2;
                m.tag = k % 3;
                m.type = UniFmtTypes::MessageData::pointToPoint;
                m.origin = { l, 12.0 + l + 11.0 * k, 64u * static_cast<std::uint64_t>(k + 1), 100 + k };
                m.destination = { (l + 1) % locationCount, m.origin.time + 1.5, m.origin.size, 200 + k };
                if (k == 5)
                    m.destination.location = -1;
                if (k == 2)
                    m.attributes = { { 7, 1.5 * l } };
                messages.push_back(m);
            }
            UniFmtTypes::MessageData rma;
            rma.communicator = 9;
            rma.tag = 0;
            rma.type = atomicType;
            rma.origin = { l, 95.0, (std::uint64_t { 16 } << 32) | 8u, -1 };
            rma.destination = { (l + 3) % locationCount, 96.0, 0, -1 };
            messages.push_back(rma);
        }
        // I/O: two paradigms, handles 1-3, flags 50 and 51.
        for (std::int32_t l = 0; l < locationCount; ++l) {
            for (int k = 0; k < 5; ++k) {
                UniFmtTypes::IoEvent e;
                e.location = l;
                e.startTime = 15.0 + l + 13.0 * k;
                e.endTime = e.startTime + 2.0 + k;
                e.handle = 1 + (k + l) % 3;
                e.operation = k % 2;
                e.bytes = 1000u * static_cast<std::uint64_t>(k + 1);
                if (k % 2 == 0)
                    e.flags = { 50 };
                if (k == 3)
                    e.flags = { 50, 51 };
                if (k == 1)
                    e.attributes = { { 8, 2.0 * l } };
                ioEvents.push_back(e);
            }
        }
    }
};

inline std::string label(char prefix, std::int32_t id)
{
    std::string text(1, prefix);
    text += std::to_string(id);
    return text;
}

} // namespace grouptimelinestest
