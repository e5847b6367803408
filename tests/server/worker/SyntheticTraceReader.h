#pragma once

// A reader of the synthetic trace of GroupTimelinesTestSupport.h (or of a
// trace built on it). Location l is in file l and the files go round-robin
// to the workers, not by owner, so the exchange must bring each location to
// its owner.

#include "GroupTimelinesTestSupport.h"

#include "worker/store/UniFmt.h"

#include <cstdint>
#include <string>
#include <utility>

namespace grouptimelinestest {

class SyntheticReader : public UniFmt {
public:
    explicit SyntheticReader(Worker::SessionInterface* session, SyntheticTrace trace = {})
        : UniFmt("synthetic.trace", session)
        , m_trace(std::move(trace))
    {
    }

    void openFiles() override { }

    bool readDefinitions(bool) override
    {
        for (std::int32_t f = 1; f <= 3; ++f)
            defineFunction(f, FunctionDefinition { label('f', f), label('f', f), -1, -1 });
        for (std::int32_t l = 0; l < locationCount; ++l)
            defineLocation(l, label('L', l));
        defineIoParadigm(posixParadigm, "POSIX I/O", 0, 1);
        defineIoParadigm(mpiIoParadigm, "MPI I/O", 1, 0);
        defineIoFlag(50, "blocking");
        defineIoFlag(51, "collective");
        for (std::int32_t h = 1; h <= 3; ++h)
            defineIoHandle({ h, label('h', h), -1, h == 3 ? mpiIoParadigm : posixParadigm, -1, -1 });
        defineMessageType(atomicType, 4, "atomic");
        return true;
    }

    bool readEvents() override
    {
        const std::uint32_t workers = session().workerCount();
        const std::uint32_t rank = session().workerRank();
        for (std::int32_t l = static_cast<std::int32_t>(rank); l < locationCount;
             l += static_cast<std::int32_t>(workers)) {
            for (const Call& c : m_trace.calls[static_cast<std::size_t>(l)]) {
                UniFmtTypes::StackStateEvent event;
                event.location = l;
                event.time = c.time;
                event.function = c.enter ? c.function : UniFmtTypes::StackStateEvent::leaveFunction;
                addStackStateEvent(std::move(event));
            }
            for (const auto& m : m_trace.messages) {
                if (m.origin.location == l)
                    addMessage(m);
            }
            for (const auto& e : m_trace.ioEvents) {
                if (e.location == l)
                    addIoEvent(e);
            }
            exchangeDuringReading();
        }
        return true;
    }

private:
    SyntheticTrace m_trace;
};

} // namespace grouptimelinestest
