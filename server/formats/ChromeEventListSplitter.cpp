#include "formats/ChromeEventListSplitter.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

bool ChromeEventListSplitter::structural(char c, std::size_t at)
{
    switch (c) {
    case '{':
        if (m_depth == 0)
            ++m_objects;
        ++m_depth;
        return true;
    case '[':
        ++m_depth;
        return true;
    case '}':
        if (m_depth == 0)
            return false;
        --m_depth;
        return true;
    case ']':
        if (m_depth == 0)
            m_listEnd = at;
        else
            --m_depth;
        return true;
    case ',':
        if (m_depth == 0) {
            m_lastComma = at;
            m_objectsBeforeComma = m_objects;
        }
        return true;
    default:
        return true;
    }
}

bool ChromeEventListSplitter::scanBytes(std::size_t from, std::size_t to)
{
    const char* const text = m_pending.data();
    for (std::size_t i = from; i < to && m_listEnd == std::string::npos; ++i) {
        const char c = text[i];
        if (m_inString) {
            if (m_escaped)
                m_escaped = false;
            else if (c == '\\')
                m_escaped = true;
            else if (c == '"')
                m_inString = false;
        } else if (c == '"')
            m_inString = true;
        else if (!structural(c, i))
            return false;
    }
    return true;
}

bool ChromeEventListSplitter::scanList()
{
    const char* const text = m_pending.data();
    const std::size_t size = m_pending.size();
    std::size_t i = m_scanned;
#if defined(__SSE2__)
    // Sixteen bytes at a time: which are quotes and which steer the scan
    // outside texts, from bit masks; a chunk with a backslash byte by byte.
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i comma = _mm_set1_epi8(',');
    // '{' | 0x20 == '{' and '[' | 0x20 == '{'; '}' and ']' likewise.
    const __m128i caseBit = _mm_set1_epi8(0x20);
    const __m128i openBrace = _mm_set1_epi8('{');
    const __m128i closeBrace = _mm_set1_epi8('}');
    while (i + 16 <= size && m_listEnd == std::string::npos) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const auto backslashes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, backslash)));
        if (backslashes != 0 || m_escaped) {
            if (!scanBytes(i, i + 16))
                return false;
            i += 16;
            continue;
        }
        const auto quotes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quote)));
        const __m128i folded = _mm_or_si128(bytes, caseBit);
        unsigned steering = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, comma),
            _mm_or_si128(_mm_cmpeq_epi8(folded, openBrace), _mm_cmpeq_epi8(folded, closeBrace)))));
        // Bit k: an odd number of quotes up to byte k, that is inside a
        // text when the chunk starts outside one.
        unsigned inside = quotes;
        inside ^= inside << 1;
        inside ^= inside << 2;
        inside ^= inside << 4;
        inside ^= inside << 8;
        if (m_inString)
            inside = ~inside;
        steering &= ~inside & 0xffffu;
        if (__builtin_popcount(quotes) % 2 == 1)
            m_inString = !m_inString;
        while (steering != 0 && m_listEnd == std::string::npos) {
            const auto bit = static_cast<std::size_t>(__builtin_ctz(steering));
            steering &= steering - 1;
            if (!structural(text[i + bit], i + bit))
                return false;
        }
        i += 16;
    }
#endif
    if (m_listEnd == std::string::npos) {
        if (!scanBytes(i, size))
            return false;
        i = size;
    }
    if (m_listEnd != std::string::npos)
        i = m_listEnd + 1;
    m_scanned = i;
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
