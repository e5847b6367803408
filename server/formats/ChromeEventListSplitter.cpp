#include "formats/ChromeEventListSplitter.h"

#include <algorithm>

namespace {

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// A block's elements wrapped as the document they come from.
constexpr const char* bareOpening = "[";
constexpr const char* bareClosing = "]";
constexpr const char* objectOpening = "{\"traceEvents\":[";
constexpr const char* objectClosing = "]}";

} // namespace

ChromeEventListSplitter::ChromeEventListSplitter(std::istream& input, std::size_t blockSize)
    : m_input(input)
    , m_blockSize(std::max<std::size_t>(blockSize, 1))
{
}

bool ChromeEventListSplitter::readMore()
{
    if (m_ended)
        return false;
    const std::size_t old = m_pending.size();
    m_pending.resize(old + m_blockSize);
    m_input.read(m_pending.data() + old, static_cast<std::streamsize>(m_blockSize));
    const auto got = static_cast<std::size_t>(m_input.gcount());
    m_pending.resize(old + got);
    if (got == 0 || m_input.bad())
        m_ended = true;
    return got > 0 && !m_input.bad();
}

bool ChromeEventListSplitter::findEventList()
{
    // Top level: a bare array, or an object whose member "traceEvents" (a
    // name without escapes) is an array.
    std::size_t i = 0;
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    bool expectKey = false;
    bool afterColon = false;
    std::size_t keyStart = 0;
    std::string key;
    bool keyEscaped = false;
    for (;;) {
        if (i == m_pending.size() && !readMore())
            return false;
        const char c = m_pending[i];
        if (c == '\0')
            return false;
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\') {
                escaped = true;
                keyEscaped = true;
            } else if (c == '"') {
                inString = false;
                if (depth == 1 && expectKey) {
                    key.assign(m_pending, keyStart, i - keyStart);
                    expectKey = false;
                }
            }
            ++i;
            continue;
        }
        if (isJsonSpace(c)) {
            ++i;
            continue;
        }
        if (depth == 0) {
            if (c != '[' && c != '{')
                return false;
            m_bareArray = c == '[';
            if (m_bareArray)
                break;
            depth = 1;
            expectKey = true;
            ++i;
            continue;
        }
        if (depth == 1 && afterColon) {
            afterColon = false;
            if (key == "traceEvents" && !keyEscaped) {
                if (c != '[')
                    return false;
                break;
            }
        }
        switch (c) {
        case '"':
            inString = true;
            if (depth == 1 && expectKey) {
                keyStart = i + 1;
                keyEscaped = false;
            }
            break;
        case ':':
            afterColon = depth == 1;
            break;
        case ',':
            expectKey = depth == 1;
            break;
        case '{':
        case '[':
            ++depth;
            break;
        case '}':
        case ']':
            // The document ends without an event list array.
            if (--depth == 0)
                return false;
            break;
        default:
            break;
        }
        ++i;
    }
    m_prefix.assign(m_pending, 0, i + 1);
    m_pending.erase(0, i + 1);
    return true;
}

bool ChromeEventListSplitter::scanList()
{
    const char* text = m_pending.data();
    for (std::size_t i = m_scanned; i < m_pending.size(); ++i) {
        const char c = text[i];
        if (m_inString) {
            if (m_escaped)
                m_escaped = false;
            else if (c == '\\')
                m_escaped = true;
            else if (c == '"')
                m_inString = false;
            else if (c == '\0')
                return false;
            continue;
        }
        switch (c) {
        case '"':
            m_inString = true;
            break;
        case '{':
            if (m_depth == 0)
                ++m_objects;
            ++m_depth;
            break;
        case '[':
            ++m_depth;
            break;
        case '}':
            if (m_depth == 0)
                return false;
            --m_depth;
            break;
        case ']':
            if (m_depth == 0) {
                m_listEnd = i;
                m_scanned = i + 1;
                return true;
            }
            --m_depth;
            break;
        case ',':
            if (m_depth == 0) {
                m_lastComma = i;
                m_objectsBeforeComma = m_objects;
            }
            break;
        case '\0':
            return false;
        default:
            break;
        }
    }
    m_scanned = m_pending.size();
    return true;
}

ChromeEventListSplitter::Step ChromeEventListSplitter::next(Block& block)
{
    if (m_finished)
        return Step::End;
    // Scan until a block's worth of bytes with a comma in them, the end of
    // the list, or the end of the input; the bytes read before first.
    if (!scanList())
        return Step::Unsupported;
    while (m_listEnd == std::string::npos && (m_lastComma == std::string::npos || m_scanned < m_blockSize)) {
        if (!readMore())
            break;
        if (!scanList())
            return Step::Unsupported;
    }
    if (m_input.bad())
        return Step::Unsupported;
    std::size_t cut = 0;
    std::size_t resume = 0;
    std::uint64_t objects = 0;
    if (m_listEnd != std::string::npos) {
        cut = m_listEnd;
        resume = cut + 1;
        objects = m_objects;
    } else if (m_lastComma != std::string::npos) {
        cut = m_lastComma;
        resume = cut + 1;
        objects = m_objectsBeforeComma;
    } else {
        // The input ended inside the list: only a bare array may end so,
        // after a whole element or a comma.
        if (!m_bareArray || m_inString || m_depth != 0)
            return Step::Unsupported;
        m_unterminated = true;
        m_finished = true;
        if (m_pending.find_first_not_of(" \n\r\t") == std::string::npos)
            return Step::End;
        cut = m_pending.size();
        resume = cut;
        objects = m_objects;
    }
    block.text.assign(m_bareArray ? bareOpening : objectOpening);
    block.text.append(m_pending, 0, cut);
    block.text.append(m_bareArray ? bareClosing : objectClosing);
    block.objects = objects;
    m_pending.erase(0, resume);
    m_scanned = m_scanned > resume ? m_scanned - resume : 0;
    m_objects -= objects;
    m_lastComma = std::string::npos;
    m_objectsBeforeComma = 0;
    if (m_listEnd != std::string::npos) {
        // The rest of the document follows the list.
        m_finished = true;
        m_suffix = m_pending;
        m_pending.clear();
        while (readMore()) {
            m_suffix += m_pending;
            m_pending.clear();
        }
        if (m_input.bad())
            return Step::Unsupported;
    }
    return Step::Block;
}
