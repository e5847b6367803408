#include "boss/files/FileTypeRequest.h"

#include "boss/files/FileRoots.h"
#include "boss/files/RegularFile.h"
#include "serialization/FileMessages.h"

#include "utils/GzipStream.h"
#include "worker/session/TraceFormats.h"

#include <rapidjson/istreamwrapper.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <array>
#include <memory>
#include <streambuf>
#include <string_view>
#include <unordered_set>

namespace Boss {

namespace {

const std::unordered_set<std::string_view>& chromeKeys()
{
    static const std::unordered_set<std::string_view> keys {
        "traceEvents",
        "displayTimeUnit",
        "systemTraceEvents",
        "stackFrames",
        "samples",
        "controllerTraceDataKey",
    };
    return keys;
}

const std::unordered_set<std::string_view>& workflowKeys()
{
    static const std::unordered_set<std::string_view> keys { "wms", "workflow" };
    return keys;
}

// Hands on at most a budget of bytes of another stream, pulled in blocks
// only when the previous block is used up. A read error of the source ends
// the input like its end does; the parser then sees a cut document.
class BoundedInput : public std::streambuf {
public:
    BoundedInput(std::istream& source, std::size_t budget)
        : m_source(source)
        , m_left(budget)
        , m_block(std::make_unique<std::array<char, blockSize>>())
    {
    }

protected:
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        if (m_left == 0 || !m_source)
            return traits_type::eof();
        char* begin = m_block->data();
        m_source.read(begin, static_cast<std::streamsize>(std::min(m_left, blockSize)));
        const auto got = static_cast<std::size_t>(std::max<std::streamsize>(m_source.gcount(), 0));
        m_left -= got;
        setg(begin, begin, begin + got);
        return got == 0 ? traits_type::eof() : traits_type::to_int_type(*begin);
    }

private:
    static constexpr std::size_t blockSize = 131'072;
    std::istream& m_source;
    std::size_t m_left;
    std::unique_ptr<std::array<char, blockSize>> m_block;
};

// Watches the parse of the root and stops it (by answering false) as soon as
// the type is known: at the root's first event when it is no object, at the
// first root key of either set otherwise.
class RootKeyHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, RootKeyHandler> {
public:
    std::string type;

    bool Default() { return m_depth > 0; } // a root scalar decides: no type
    bool StartObject()
    {
        ++m_depth;
        return true;
    }
    bool StartArray()
    {
        if (m_depth == 0) {
            type = Ctp::FileType::chromeTrace;
            return false;
        }
        ++m_depth;
        return true;
    }
    bool EndObject(rapidjson::SizeType)
    {
        --m_depth;
        return m_depth > 0;
    }
    bool EndArray(rapidjson::SizeType)
    {
        --m_depth;
        return true;
    }
    bool Key(const char* text, rapidjson::SizeType length, bool)
    {
        if (m_depth != 1)
            return true;
        const std::string_view key(text, length);
        if (chromeKeys().count(key) != 0)
            type = Ctp::FileType::chromeTrace;
        else if (workflowKeys().count(key) != 0)
            type = Ctp::FileType::wfcommons;
        return type.empty();
    }

private:
    int m_depth = 0;
};

bool endsWith(const std::string& text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// What a path that does not exist (or that is not served) answers: the
// name decides, nothing is opened.
Ctp::FileType::ServerReply answerByNameOnly(Ctp::FileType::ServerReply reply, const std::string& path)
{
    if (isOtfFileName(path) || isOtf2FileName(path) || isChromeTraceFileName(path)) {
        reply.filePath = path;
        if (isOtfFileName(path))
            reply.fileType = Ctp::FileType::otf;
        else if (isOtf2FileName(path))
            reply.fileType = Ctp::FileType::otf2;
    }
    return reply;
}

} // namespace

std::string detectJsonFileType(std::istream* input, std::size_t maxBytes)
{
    if (!input)
        return {};
    BoundedInput bounded(*input, maxBytes);
    std::istream boundedStream(&bounded);
    rapidjson::IStreamWrapper wrapper(boundedStream);
    RootKeyHandler handler;
    rapidjson::Reader reader;
    reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseNanAndInfFlag>(wrapper, handler);
    return handler.type;
}

std::string detectFileType(const std::string& path)
{
    return detectFileType(path, path);
}

std::string detectFileType(const std::string& path, const std::string& contentPath)
{
    if (endsWith(path, ".otf"))
        return Ctp::FileType::otf;
    if (endsWith(path, ".otf2"))
        return Ctp::FileType::otf2;
    if (!endsWith(path, ".json") && !endsWith(path, ".json.gz"))
        return {};
    try {
        RegularFile file(contentPath);
        // zlib passes plain files through unchanged, so one stream reads
        // compressed and plain JSON whatever the name says.
        gzifstream stream(file.descriptor());
        if (stream.fail())
            return {};
        return detectJsonFileType(&stream);
    } catch (const std::exception&) {
        return {};
    }
}

FileTypeRequest::FileTypeRequest(SessionInterface&, const UniParListC& request)
    : FileRequest(request)
    , m_path(readRequest<Ctp::FileType::ClientRequest>(request).path)
{
}

std::optional<RequestHandler::Replies> FileTypeRequest::takeReplies()
{
    Ctp::FileType::ServerReply reply;
    reply.request.path = m_path;
    if (!FileRoots::resolveExisting(m_path))
        return replyWith(answerByNameOnly(std::move(reply), m_path));

    const auto format = traceFormatFromFileName(m_path);
    if (!format)
        return replyWith(reply);
    // The file found in a directory may be a link: it is read only where it
    // leads inside the roots.
    const std::string& found = format->second;
    const auto content = FileRoots::resolveExisting(found);
    if (!content)
        return replyWith(answerByNameOnly(std::move(reply), found));
    reply.filePath = found;
    reply.fileType = detectFileType(found, content->string());
    return replyWith(reply);
}

} // namespace Boss
