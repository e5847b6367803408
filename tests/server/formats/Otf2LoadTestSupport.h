#pragma once

// Loading a written fixture archive's definitions into a worker session, as
// the definition-phase tests of the OTF2 reader share it.

#include "formats/Otf2Data.h"
#include "formats/Otf2Format.h"
#include "support/TempDir.h"

#include "worker/session/WorkerSession.h"

#include "../worker/TraceStoreTestSupport.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

namespace otf2loadtest {

using testsupport::TempDir;

// One worker of a tree of `workers` after the definition phase.
struct LoadedWorker {
    tracestoretest::Shipments shipments;
    std::unique_ptr<Worker::Session> session;
    std::unique_ptr<Otf2Format> format;

    const Worker::WorkerDefinitionTables& tables() const { return session->definitionTables(); }
    Otf2Data& data() { return format->data(); }
};

inline std::unique_ptr<LoadedWorker> loadDefinitions(
    const std::filesystem::path& anchor, std::uint32_t workers = 1, std::uint32_t rank = 0)
{
    auto worker = std::make_unique<LoadedWorker>();
    worker->session = tracestoretest::recordingSession(workers, rank, worker->shipments);
    worker->format = std::make_unique<Otf2Format>(anchor.string(), worker->session.get());
    worker->format->openFiles();
    worker->format->readDefinitions(true);
    return worker;
}

// Whether a warning of `type` names `part` in its text or in one of its details.
inline bool hasWarning(const WarningTable& table, std::int32_t type, const std::string& part)
{
    auto texts = table.find(type);
    if (texts == table.end())
        return false;
    for (const auto& [text, entry] : texts->second) {
        if (text.find(part) != std::string::npos)
            return true;
        for (const WarningDetail& detail : entry.details)
            if (detail.description.find(part) != std::string::npos)
                return true;
    }
    return false;
}

} // namespace otf2loadtest
