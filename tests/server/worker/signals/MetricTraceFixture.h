#pragma once

// A small trace for the metric tests, small enough to compute every pixel
// by hand: four locations, two counters whose first samples differ, nested
// calls, one message and one I/O operation; one tick is a millisecond. Each
// worker reads the locations l with l % workers == rank, so the exchange
// brings every record to its owner.

#include "worker/store/SessionInterface.h"
#include "worker/store/UniFmt.h"

#include <cstdint>
#include <string>

namespace metrictest {

constexpr std::int32_t locationCount = 4;
constexpr std::int32_t posixParadigm = 3;
constexpr std::int32_t counterA = 5;
constexpr std::int32_t counterB = 6;
constexpr double clockPeriod = 1e-3;
constexpr std::int32_t weightAttribute = 7;
// A one-sided atomic operation: its size field packs two sizes.
constexpr std::int32_t atomicType = -5;

class MetricTraceReader : public UniFmt {
public:
    explicit MetricTraceReader(Worker::SessionInterface* session)
        : UniFmt("metric.trace", session)
    {
    }

    void openFiles() override { }

    bool readDefinitions(bool) override
    {
        setClockPeriod(clockPeriod);
        defineFunction(1, FunctionDefinition { "f1", "f1", -1, -1 });
        defineFunction(2, FunctionDefinition { "f2", "f2", -1, -1 });
        for (std::int32_t l = 0; l < locationCount; ++l)
            defineLocation(l, "L" + std::to_string(l));
        // Both hold their value from one sample to the next.
        defineCounter(counterA, -1, "A", "#", 0, 1);
        defineCounter(counterB, -1, "B", "#", 0, 1);
        defineAttribute(weightAttribute, 1, 1, "weight", "");
        defineMessageType(atomicType, 4, "atomic");
        defineIoParadigm(posixParadigm, "POSIX I/O", 0, 1);
        defineIoHandle({ 1, "h1", -1, posixParadigm, -1, -1 });
        return true;
    }

    bool readEvents() override
    {
        const auto workers = static_cast<std::int32_t>(session().workerCount());
        const auto rank = static_cast<std::int32_t>(session().workerRank());
        for (std::int32_t l = rank; l < locationCount; l += workers)
            readLocation(l);
        exchangeDuringReading();
        return true;
    }

private:
    void call(std::int32_t location, double time, std::int32_t function, UniFmtTypes::PropertyMap attributes = {})
    {
        UniFmtTypes::StackStateEvent event;
        event.location = location;
        event.time = time;
        event.function = function;
        event.attributes = std::move(attributes);
        addStackStateEvent(std::move(event));
    }

    void sample(std::int32_t location, double time, std::int32_t counter, double value)
    {
        addCounterSample({ location, time, counter, value, true });
    }

    void readLocation(std::int32_t l)
    {
        if (l == 0) {
            // f1 over [10, 40), f2 nested over [20, 30); attribute 7 is 5
            // on the call of f1 and 2 on that of f2.
            call(0, 10, 1, { { weightAttribute, 5.0 } });
            call(0, 20, 2, { { weightAttribute, 2.0 } });
            call(0, 30, UniFmtTypes::StackStateEvent::leaveFunction);
            call(0, 40, UniFmtTypes::StackStateEvent::leaveFunction);
            sample(0, 5, counterA, 1);
            sample(0, 55, counterA, 3);
            sample(0, 25, counterB, 10);
            sample(0, 65, counterB, 30);
            // 100 bytes in flight over [45, 55).
            UniFmtTypes::MessageData message;
            message.communicator = 0;
            message.tag = 1;
            message.type = UniFmtTypes::MessageData::pointToPoint;
            message.origin = { 0, 45.0, 100, -1 };
            message.destination = { 1, 55.0, 100, -1 };
            addMessage(message);
        } else if (l == 1) {
            sample(1, 5, counterA, 2);
            // One operation over [32, 48), 800 bytes.
            UniFmtTypes::IoEvent operation;
            operation.location = 1;
            operation.startTime = 32.0;
            operation.endTime = 48.0;
            operation.handle = 1;
            operation.operation = 0;
            operation.bytes = 800;
            addIoEvent(operation);
        } else if (l == 2) {
            // 8 bytes in flight over [72, 78): the low half of the size.
            UniFmtTypes::MessageData atomic;
            atomic.communicator = 0;
            atomic.tag = 0;
            atomic.type = atomicType;
            atomic.origin = { 2, 72.0, (std::uint64_t { 16 } << 32) | 8u, -1 };
            atomic.destination = { 3, 78.0, 0, -1 };
            addMessage(atomic);
        } else if (l == 3) {
            sample(3, 5, counterA, 4);
        }
    }
};

} // namespace metrictest
