#pragma once

#include "formats/ChromeJsonReader.h"

#include "worker/store/UniFmt.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>

class gzifstream;
class ChromeTraceParser;
struct ChromeArgumentTables;

namespace Worker {
class FileReader;
}

// The trace-store reader of Chrome trace-event JSON files, plain or
// gzip-compressed (decided by the content: gzip's magic number). Every
// worker sees every event: the workers of a session share one parse of a
// file (ChromeCooperativeRead); see ChromeTraceParser for what each worker
// keeps. The definitions are read together with the events, which a
// session's reader keeps for its load: the file is parsed once.
class ChromeTraceFormat : public UniFmt {
public:
    // A file on the worker's file system.
    ChromeTraceFormat(std::string fileName, Worker::SessionInterface* session);
    // A trace whose bytes the boss streams: read once, definitions and
    // events in one pass.
    ChromeTraceFormat(
        std::string fileName, std::shared_ptr<Worker::FileReader> input, Worker::SessionInterface* session);
    // A document held in memory.
    ChromeTraceFormat(std::string fileName, std::string text, Worker::SessionInterface* session);
    ~ChromeTraceFormat() override;

    // FileNotFoundError for a missing file; Ctp::Error 3 when it cannot be
    // opened.
    void openFiles() override;
    void closeEventFiles() override;
    // Ctp::Error 4, naming the file, for a document that is empty, no
    // trace-event JSON, damaged or truncated (only a bare event array may
    // lack its closing bracket).
    bool readDefinitions(bool withEvents) override;
    bool readEvents() override;

private:
    // One pass over the input from its start; with keepEvents the events
    // stay with the pass's parser for readEvents().
    bool readPass(bool definitions, bool events, bool keepEvents = false);
    // Reports the bytes of the file as stored read so far; true when the
    // load is aborted.
    bool reportProgress(std::uint64_t storedBytes);
    // Whether this reader shares the parse of its file with the other
    // workers' readers (ChromeCooperativeRead).
    bool readsTogether() const;
    // The pass's read through the shared parse; none when it failed, and
    // the file is then read alone.
    std::optional<ChromeJsonReader::Result> readTogether(ChromeTraceParser& parser);
    // The input at its start, reopened or sought back.
    std::istream* rewoundInput();
    ChromeArgumentTables& argumentTables();

    std::string m_fileName;
    std::string m_text;
    std::shared_ptr<Worker::FileReader> m_streamInput;
    std::unique_ptr<std::streambuf> m_streamBuffer;
    std::unique_ptr<std::istream> m_input;
    std::unique_ptr<gzifstream> m_gzipInput;
    // Bytes of the input as stored: the denominator of the load progress
    // (0: unknown, for a stream).
    std::uint64_t m_inputSize = 0;
    std::unique_ptr<ChromeArgumentTables> m_argumentTables;
    // The definitions pass that kept its events for the load.
    std::unique_ptr<ChromeTraceParser> m_keptEvents;
    bool m_opened = false;
    bool m_eventsRead = false;
    bool m_streamConsumed = false;
};
