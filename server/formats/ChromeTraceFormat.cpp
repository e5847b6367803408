#include "formats/ChromeTraceFormat.h"

#include "formats/ChromeCooperativeRead.h"
#include "formats/ChromeJsonReader.h"
#include "formats/ChromeTraceParser.h"

#include "worker/session/StreamedFileReader.h"

#include "serialization/CtpError.h"

#include "utils/FileAccess.h"
#include "utils/GzipStream.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// The first two bytes of gzip-compressed data.
bool isGzipMagic(const char* bytes)
{
    return static_cast<unsigned char>(bytes[0]) == 0x1f && static_cast<unsigned char>(bytes[1]) == 0x8b;
}

// A std::streambuf over the chunks the boss streams. gzip-compressed bytes
// (told by their magic number) are inflated on the way, so a streamed
// ".json.gz" reads like its file. A compressed stream that ends early
// throws from underflow(), which the stream turns into badbit: a cut trace
// is an error, never a shorter trace.
class FileReaderBuffer : public std::streambuf {
public:
    explicit FileReaderBuffer(std::shared_ptr<Worker::FileReader> input)
        : m_input(std::move(input))
        , m_raw(65536)
        , m_buffer(65536)
    {
    }
    ~FileReaderBuffer() override
    {
        if (m_inflating)
            inflateEnd(&m_zlib);
    }
    FileReaderBuffer(const FileReaderBuffer&) = delete;
    FileReaderBuffer& operator=(const FileReaderBuffer&) = delete;

protected:
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        if (!m_started)
            start();
        const std::size_t got = m_inflating ? inflateMore() : readPlain(m_buffer.data(), m_buffer.size());
        if (got == 0)
            return traits_type::eof();
        setg(m_buffer.data(), m_buffer.data(), m_buffer.data() + got);
        return traits_type::to_int_type(*gptr());
    }

private:
    void start()
    {
        m_started = true;
        // Enough bytes to see the magic number, whatever the chunking.
        m_rawSize = 0;
        while (m_rawSize < 2) {
            const std::size_t got = m_input->read(m_raw.data() + m_rawSize, m_raw.size() - m_rawSize);
            if (got == 0)
                break;
            m_rawSize += got;
        }
        if (m_rawSize >= 2 && isGzipMagic(m_raw.data())) {
            m_zlib = z_stream {};
            // 16: a gzip wrapper.
            if (inflateInit2(&m_zlib, 16 + MAX_WBITS) != Z_OK)
                throw std::ios_base::failure("Cannot start decompressing the streamed trace.");
            m_inflating = true;
            m_zlib.next_in = reinterpret_cast<Bytef*>(m_raw.data());
            m_zlib.avail_in = static_cast<uInt>(m_rawSize);
            return;
        }
        // Plain text: hand out the bytes already read first.
        m_pending = m_rawSize;
    }

    // Inflates until some output is there or the input has ended; several
    // gzip members follow each other as in a file.
    std::size_t inflateMore()
    {
        m_zlib.next_out = reinterpret_cast<Bytef*>(m_buffer.data());
        m_zlib.avail_out = static_cast<uInt>(m_buffer.size());
        while (!m_finished && m_zlib.avail_out == m_buffer.size()) {
            if (m_zlib.avail_in == 0 && !refill()) {
                if (m_betweenMembers) {
                    m_finished = true;
                    break;
                }
                throw std::ios_base::failure("The streamed trace ends inside its compressed data.");
            }
            m_betweenMembers = false;
            const int status = inflate(&m_zlib, Z_NO_FLUSH);
            if (status == Z_STREAM_END) {
                m_betweenMembers = true;
                inflateReset(&m_zlib);
            } else if (status != Z_OK)
                throw std::ios_base::failure("The streamed trace's compressed data are corrupt.");
        }
        return m_buffer.size() - m_zlib.avail_out;
    }

    bool refill()
    {
        m_rawSize = m_input->read(m_raw.data(), m_raw.size());
        m_zlib.next_in = reinterpret_cast<Bytef*>(m_raw.data());
        m_zlib.avail_in = static_cast<uInt>(m_rawSize);
        return m_rawSize > 0;
    }

    std::size_t readPlain(char* out, std::size_t size)
    {
        if (m_pending > 0) {
            const std::size_t n = std::min(size, m_pending);
            std::copy_n(m_raw.data() + (m_rawSize - m_pending), n, out);
            m_pending -= n;
            return n;
        }
        return m_input->read(out, size);
    }

    std::shared_ptr<Worker::FileReader> m_input;
    std::vector<char> m_raw;
    std::vector<char> m_buffer;
    std::size_t m_rawSize = 0;
    std::size_t m_pending = 0;
    z_stream m_zlib {};
    bool m_started = false;
    bool m_inflating = false;
    bool m_finished = false;
    bool m_betweenMembers = false;

public:
    // Whether the bytes turned out to be gzip-compressed.
    bool inflating() const { return m_inflating; }
};

const char* describe(ChromeJsonReader::ValueKind kind)
{
    using Kind = ChromeJsonReader::ValueKind;
    switch (kind) {
    case Kind::Absent:
        return "nothing";
    case Kind::Null:
        return "null";
    case Kind::Boolean:
        return "a boolean";
    case Kind::Number:
        return "a number";
    case Kind::Text:
        return "a string";
    case Kind::Array:
        return "an array";
    case Kind::Object:
        return "an object";
    }
    return "something else";
}

// What keeps a document that parsed from being a trace-event document; an
// empty text when it is one. A document that holds the format's members but
// no events is an empty trace, as "[]" is.
std::string whyNoTrace(const ChromeJsonReader::Result& result, std::uint64_t textBytes, bool compressed)
{
    using Kind = ChromeJsonReader::ValueKind;
    if (result.topLevel == Kind::Absent) {
        if (textBytes > 0)
            return "holds only white space, no JSON document";
        return compressed ? "is empty once decompressed" : "is empty";
    }
    if (result.topLevel != Kind::Array && result.topLevel != Kind::Object)
        return std::string("is not a trace-event document: its top level is ") + describe(result.topLevel)
            + ", not an array or object of events";
    if (result.topLevel == Kind::Object && result.eventList != Kind::Absent && result.eventList != Kind::Array)
        return std::string("is not a trace-event document: its \"traceEvents\" member is ") + describe(result.eventList)
            + ", not an array of events";
    if (result.topLevel == Kind::Object && !result.formatMember)
        return "is not a trace-event document: its top-level object has no \"traceEvents\" array";
    return {};
}

// A message as the clause after "Cannot read 'file': ", without its
// capital (an acronym such as "JSON" keeps its own).
std::string asClause(std::string message)
{
    if (message.size() > 1 && std::isupper(static_cast<unsigned char>(message[0]))
        && std::islower(static_cast<unsigned char>(message[1])))
        message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
    return message;
}

} // namespace

ChromeTraceFormat::ChromeTraceFormat(std::string fileName, Worker::SessionInterface* session)
    : UniFmt(fileName, session)
    , m_fileName(std::move(fileName))
{
}

ChromeTraceFormat::ChromeTraceFormat(
    std::string fileName, std::shared_ptr<Worker::FileReader> input, Worker::SessionInterface* session)
    : UniFmt(fileName, session)
    , m_fileName(std::move(fileName))
    , m_streamInput(std::move(input))
{
}

ChromeTraceFormat::ChromeTraceFormat(std::string fileName, std::string text, Worker::SessionInterface* session)
    : UniFmt(fileName, session)
    , m_fileName(std::move(fileName))
    , m_text(std::move(text))
{
}

ChromeTraceFormat::~ChromeTraceFormat() = default;

ChromeArgumentTables& ChromeTraceFormat::argumentTables()
{
    if (!m_argumentTables)
        m_argumentTables = std::make_unique<ChromeArgumentTables>();
    return *m_argumentTables;
}

void ChromeTraceFormat::openFiles()
{
    std::unique_ptr<std::streambuf> streamBuffer;
    std::unique_ptr<std::istream> input;
    std::unique_ptr<gzifstream> gzipInput;
    if (m_streamInput) {
        streamBuffer = std::make_unique<FileReaderBuffer>(m_streamInput);
        input = std::make_unique<std::istream>(streamBuffer.get());
    } else if (!m_text.empty()) {
        m_inputSize = m_text.size();
        input = std::make_unique<std::istringstream>(m_text);
    } else {
        // A missing file fails here, before any open attempt.
        m_inputSize = utils::fileSize(m_fileName);
        PlainOrGzipFile file = openPlainOrGzip(m_fileName);
        if (!file.plain->is_open())
            throw Ctp::Error(Ctp::Error::TraceOpenFailed, "Cannot open '" + m_fileName + "'.");
        // Plain text is read directly: zlib would pass it through, but
        // through one more copy. A compressed file zlib cannot open is read
        // as stored, and fails as text.
        gzipInput = std::move(file.gzip);
        if (!gzipInput)
            input = std::move(file.plain);
    }
    m_gzipInput = std::move(gzipInput);
    m_input = std::move(input);
    m_streamBuffer = std::move(streamBuffer);
    m_opened = true;
    m_eventsRead = false;
}

void ChromeTraceFormat::closeEventFiles()
{
    m_input.reset();
    m_gzipInput.reset();
    m_keptEvents.reset();
    m_opened = false;
}

std::istream* ChromeTraceFormat::rewoundInput()
{
    if (m_gzipInput) {
        m_gzipInput->close();
        m_gzipInput->clear();
        m_gzipInput->open(m_fileName.c_str());
        if (!m_gzipInput->is_open())
            throw Ctp::Error(Ctp::Error::TraceOpenFailed, "Cannot open '" + m_fileName + "' again.");
        return m_gzipInput.get();
    }
    if (!m_input)
        return nullptr;
    if (m_streamInput) {
        // A stream is read once.
        if (m_streamConsumed)
            return nullptr;
        m_streamConsumed = true;
        return m_input.get();
    }
    m_input->clear();
    m_input->seekg(0);
    return m_input.get();
}

bool ChromeTraceFormat::reportProgress(std::uint64_t storedBytes)
{
    if (m_inputSize > 0)
        session().setLoadStatus(1, std::min(1.0, static_cast<double>(storedBytes) / static_cast<double>(m_inputSize)));
    return session().isAborted();
}

bool ChromeTraceFormat::readsTogether() const
{
    // The workers of a session are threads of one process: their readers
    // of a file share one parse of it.
    return !m_streamInput && m_text.empty() && session().workerCount() > 1 && session().traceFormat() == this;
}

std::optional<ChromeJsonReader::Result> ChromeTraceFormat::readTogether(ChromeTraceParser& parser)
{
    const std::shared_ptr<ChromeCooperativeRead> read
        = ChromeCooperativeRead::join(m_fileName, session().workerCount());
    std::size_t next = 0;
    struct Leave {
        ChromeCooperativeRead& read;
        std::size_t& next;
        ~Leave() { read.leave(next); }
    } leave { *read, next };
    const auto abort = [this](std::uint64_t position) { return reportProgress(position); };
    std::string prefix;
    if (!read->waitForPrefix(abort, prefix))
        return std::nullopt;
    // The document is read as it stands, but when the parser has taken the
    // text before the event list, the events come from the shared read and
    // the list is closed at once.
    using Outcome = ChromeCooperativeRead::Outcome;
    Outcome outcome = Outcome::Done;
    bool eventsTaken = false;
    std::string rest;
    std::size_t handedOut = 0;
    ChromeJsonReader* reader = nullptr;
    ChromeJsonReader readerOwner([&](char* out, std::size_t size) -> std::size_t {
        if (handedOut == prefix.size() && !eventsTaken) {
            eventsTaken = true;
            outcome = read->readEvents(
                next, [&parser](const ChromeRawEvent& event) { parser.handleEvent(event); }, abort);
            if (outcome != Outcome::Done)
                return 0;
            reader->countEventsElsewhere(read->events());
            prefix = "]" + read->suffix();
            handedOut = 0;
        }
        const std::size_t n = std::min(size, prefix.size() - handedOut);
        std::copy_n(prefix.data() + handedOut, n, out);
        handedOut += n;
        return n;
    });
    reader = &readerOwner;
    ChromeJsonReader::Result result;
    try {
        result = readerOwner.read([&parser](ChromeRawEvent& event) { parser.handleEvent(event); },
            [&parser](const std::string& path, const ChromeJsonValue& value) { parser.handleMember(path, value); },
            ChromeJsonReader::AbortCallback {}, [&parser](ChromeStackFrame& frame) { parser.handleStackFrame(frame); });
    } catch (const Ctp::Error&) {
        // Damage is reported as the whole read reports it.
        if (outcome == Outcome::Aborted)
            return ChromeJsonReader::Result { true, ChromeJsonReader::ValueKind::Array,
                ChromeJsonReader::ValueKind::Array, true, true };
        return std::nullopt;
    }
    if (outcome == Outcome::Aborted) {
        result.document = true;
        result.aborted = true;
        return result;
    }
    if (outcome != Outcome::Done || !eventsTaken || !result.document)
        return std::nullopt;
    result.unterminated = result.unterminated || read->unterminated();
    return result;
}

bool ChromeTraceFormat::readPass(bool definitions, bool events, bool keepEvents)
{
    const bool together = readsTogether();
    std::istream* input = together ? nullptr : rewoundInput();
    if (!together && !input)
        return false;
    // An events pass starts from the definitions' argument tables; a
    // definitions pass builds them anew.
    if (definitions)
        argumentTables() = ChromeArgumentTables {};
    m_keptEvents.reset();
    const auto newParser = [&] {
        auto parser = std::make_unique<ChromeTraceParser>(*this, definitions, events, argumentTables());
        if (keepEvents)
            parser->keepEventsForLater();
        return parser;
    };
    std::unique_ptr<ChromeTraceParser> parserOwner;
    std::optional<ChromeJsonReader::Result> result;
    std::uint64_t textBytes = 1;
    if (together) {
        // A read that fails together is read alone, from the same tables.
        const ChromeArgumentTables tablesBefore = argumentTables();
        parserOwner = newParser();
        result = readTogether(*parserOwner);
        if (!result) {
            argumentTables() = tablesBefore;
            input = rewoundInput();
            if (!input)
                return false;
        }
    }
    if (!result) {
        parserOwner = newParser();
        ChromeTraceParser& parser = *parserOwner;
        ChromeJsonReader reader(*input);
        try {
            result = reader.read([&parser](ChromeRawEvent& event) { parser.handleEvent(event); },
                [&parser](const std::string& path, const ChromeJsonValue& value) { parser.handleMember(path, value); },
                [this](std::uint64_t position) {
                    // Progress in bytes of the file as stored, also when compressed.
                    return reportProgress(m_gzipInput && m_gzipInput->compressed_offset() >= 0
                            ? static_cast<std::uint64_t>(m_gzipInput->compressed_offset())
                            : position);
                },
                [&parser](ChromeStackFrame& frame) { parser.handleStackFrame(frame); });
        } catch (const Ctp::Error& error) {
            throw Ctp::Error(error.type(), "Cannot read '" + m_fileName + "': " + asClause(error.what()));
        }
        textBytes = reader.position();
    }
    ChromeTraceParser& parser = *parserOwner;
    if (!result->aborted) {
        // A file whose stored bytes gave no text was compressed.
        const auto* streamed = dynamic_cast<const FileReaderBuffer*>(m_streamBuffer.get());
        const bool compressed = streamed ? streamed->inflating() : m_inputSize > 0;
        const std::string problem = whyNoTrace(*result, textBytes, compressed);
        if (!problem.empty())
            throw Ctp::Error(Ctp::Error::TraceReadFailed, "'" + m_fileName + "' " + problem + ".");
    }
    parser.noteDroppedFrames(result->framesDropped);
    parser.finishPass();
    // Rarely the events need a pass of their own (see the parser).
    if (keepEvents && !parser.keptEventsNeedOwnPass())
        m_keptEvents = std::move(parserOwner);
    return true;
}

bool ChromeTraceFormat::readDefinitions(bool withEvents)
{
    if (!m_opened)
        return false;
    // A stream cannot be read twice: its events come with the definitions.
    const bool events = withEvents || m_streamInput != nullptr;
    // The reader of a session keeps the events for the load that follows;
    // a reader on its own (a trace summary) reads only the definitions.
    const bool keepEvents = !events && session().traceFormat() == this;
    const bool ok = readPass(true, events || keepEvents, keepEvents);
    m_eventsRead = events && ok;
    return ok;
}

bool ChromeTraceFormat::readEvents()
{
    if (!m_opened)
        return false;
    if (m_eventsRead)
        return true;
    if (m_keptEvents) {
        m_keptEvents->storeKeptEvents();
        m_keptEvents.reset();
        m_eventsRead = true;
        return true;
    }
    m_eventsRead = readPass(false, true);
    return m_eventsRead;
}
