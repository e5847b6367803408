#include "settings/SettingsPayloadScanner.h"

#include <cmath>
#include <cstring>

namespace {

// Variant type numbers of data stream version 11, as files carry them.
enum OldType : std::uint32_t {
    Invalid = 0,
    Bool = 1,
    Int = 2,
    UInt = 3,
    LongLong = 4,
    ULongLong = 5,
    Double = 6,
    Char = 7,
    Map = 8,
    List = 9,
    String = 10,
    StringList = 11,
    ByteArray = 12,
    Date = 14,
    Time = 15,
    DateTime = 16,
    Rect = 19,
    RectF = 20,
    Size = 21,
    SizeF = 22,
    Line = 23,
    LineF = 24,
    Point = 25,
    PointF = 26,
    Hash = 28,
    Brush = 66,
    Color = 67,
    Pen = 77,
    Float = 135,
};

constexpr std::uint32_t nullLength = 0xFFFFFFFFu;
// Type number, null flag and the smallest value (a bool).
constexpr qsizetype smallestVariant = 4 + 1 + 1;
constexpr qsizetype colorSize = 1 + 5 * 2;
constexpr qsizetype transformSize = 9 * 8;

// Qt::BrushStyle values a file may hold; texture brushes (24) would carry an
// image and are refused.
constexpr std::uint8_t lastPatternStyle = 14;
constexpr std::uint8_t linearGradientStyle = 15;
constexpr std::uint8_t conicalGradientStyle = 17;

} // namespace

SettingsPayloadScanner::SettingsPayloadScanner(QByteArrayView payload)
    : m_payload(payload)
{
}

SettingsPayloadScanner::Result SettingsPayloadScanner::scan(QByteArrayView payload)
{
    SettingsPayloadScanner scanner(payload);
    if (scanner.hash(0) && scanner.m_offset != payload.size())
        scanner.fail(Verdict::Malformed);
    scanner.m_result.offset = scanner.m_offset;
    return scanner.m_result;
}

bool SettingsPayloadScanner::fail(Verdict verdict)
{
    m_result.verdict = verdict;
    return false;
}

bool SettingsPayloadScanner::skip(qsizetype bytes)
{
    if (bytes < 0 || bytes > m_payload.size() - m_offset)
        return fail(Verdict::Malformed);
    m_offset += bytes;
    return true;
}

bool SettingsPayloadScanner::readU8(std::uint8_t& value)
{
    if (m_offset >= m_payload.size())
        return fail(Verdict::Malformed);
    value = static_cast<std::uint8_t>(m_payload[m_offset++]);
    return true;
}

bool SettingsPayloadScanner::readU16(std::uint16_t& value)
{
    std::uint8_t high = 0;
    std::uint8_t low = 0;
    if (!readU8(high) || !readU8(low))
        return false;
    value = static_cast<std::uint16_t>((high << 8) | low);
    return true;
}

bool SettingsPayloadScanner::readU32(std::uint32_t& value)
{
    std::uint16_t high = 0;
    std::uint16_t low = 0;
    if (!readU16(high) || !readU16(low))
        return false;
    value = (std::uint32_t { high } << 16) | low;
    return true;
}

bool SettingsPayloadScanner::readU64(std::uint64_t& value)
{
    std::uint32_t high = 0;
    std::uint32_t low = 0;
    if (!readU32(high) || !readU32(low))
        return false;
    value = (std::uint64_t { high } << 32) | low;
    return true;
}

bool SettingsPayloadScanner::finiteDouble()
{
    std::uint64_t bits = 0;
    if (!readU64(bits))
        return false;
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return std::isfinite(value) || fail(Verdict::Malformed);
}

bool SettingsPayloadScanner::count(std::uint32_t& n, qsizetype minimumElementSize)
{
    if (!readU32(n))
        return false;
    // The stream reserves room for n elements before it reads one.
    if (static_cast<qsizetype>(n) > (m_payload.size() - m_offset) / minimumElementSize)
        return fail(Verdict::Malformed);
    return true;
}

bool SettingsPayloadScanner::string()
{
    std::uint32_t bytes = 0;
    if (!readU32(bytes))
        return false;
    if (bytes == nullLength)
        return true;
    if (bytes % 2 != 0)
        return fail(Verdict::Malformed);
    return skip(bytes);
}

bool SettingsPayloadScanner::byteArray()
{
    std::uint32_t bytes = 0;
    if (!readU32(bytes))
        return false;
    return bytes == nullLength || skip(bytes);
}

bool SettingsPayloadScanner::stringList()
{
    std::uint32_t n = 0;
    if (!count(n, 4))
        return false;
    for (std::uint32_t i = 0; i < n; ++i) {
        if (!string())
            return false;
    }
    return true;
}

bool SettingsPayloadScanner::color()
{
    std::uint8_t colorModel = 0;
    if (!readU8(colorModel))
        return false;
    // Invalid, Rgb, Hsv, Cmyk, Hsl, ExtendedRgb: the colour models QColor streams.
    if (colorModel > 5)
        return fail(Verdict::Malformed);
    return skip(colorSize - 1);
}

bool SettingsPayloadScanner::brush()
{
    std::uint8_t style = 0;
    if (!readU8(style) || !color())
        return false;
    if (style >= linearGradientStyle && style <= conicalGradientStyle) {
        std::uint32_t type = 0;
        std::uint32_t spread = 0;
        std::uint32_t coordinateMode = 0;
        std::uint32_t interpolation = 0;
        if (!readU32(type) || !readU32(spread) || !readU32(coordinateMode) || !readU32(interpolation))
            return false;
        if (type > 2 || spread > 2 || coordinateMode > 3 || interpolation > 1)
            return fail(Verdict::Malformed);
        std::uint32_t stops = 0;
        if (!count(stops, 8 + colorSize))
            return false;
        for (std::uint32_t i = 0; i < stops; ++i) {
            if (!finiteDouble() || !color())
                return false;
        }
        // Linear: start and final stop; radial: centre, focal point and
        // radius; conical: centre and angle.
        const int doubles = type == 0 ? 4 : type == 1 ? 5 : 3;
        for (int i = 0; i < doubles; ++i) {
            if (!finiteDouble())
                return false;
        }
    } else if (style > lastPatternStyle) {
        return fail(Verdict::Malformed);
    }
    return skip(transformSize);
}

bool SettingsPayloadScanner::pen()
{
    std::uint16_t styles = 0;
    if (!readU16(styles))
        return false;
    const unsigned lineStyle = styles & 0x0fu;
    const unsigned capStyle = styles & 0x30u;
    const unsigned joinStyle = styles & 0x1c0u;
    if (lineStyle > 6 || capStyle == 0x30u
        || (joinStyle != 0 && joinStyle != 0x40u && joinStyle != 0x80u && joinStyle != 0x100u)
        || (styles & ~0x1ffu) != 0)
        return fail(Verdict::Malformed);
    // Cosmetic flag, width, brush, miter limit, dash pattern, dash offset.
    if (!skip(1) || !finiteDouble() || !brush() || !finiteDouble())
        return false;
    std::uint32_t dashes = 0;
    if (!count(dashes, 8))
        return false;
    for (std::uint32_t i = 0; i < dashes; ++i) {
        if (!finiteDouble())
            return false;
    }
    return finiteDouble();
}

bool SettingsPayloadScanner::hash(int depth)
{
    if (depth > maxDepth)
        return fail(Verdict::TooDeep);
    std::uint32_t n = 0;
    if (!count(n, 4 + smallestVariant))
        return false;
    for (std::uint32_t i = 0; i < n; ++i) {
        if (!string() || !variant(depth + 1))
            return false;
    }
    return true;
}

bool SettingsPayloadScanner::variant(int depth)
{
    if (depth > maxDepth)
        return fail(Verdict::TooDeep);
    const qsizetype start = m_offset;
    std::uint32_t type = 0;
    if (!readU32(type) || !skip(1))
        return false;
    switch (type) {
    case Invalid:
        // An invalid variant carries an empty string in this version.
        return string();
    case Bool:
        return skip(1);
    case Char:
        return skip(2);
    case Int:
    case UInt:
    case Float:
    case Date:
    case Time:
        return skip(4);
    case LongLong:
    case ULongLong:
    case Double:
    case Point:
    case Size:
        return skip(8);
    case DateTime:
        return skip(9);
    case Rect:
    case Line:
    case PointF:
    case SizeF:
        return skip(16);
    case RectF:
    case LineF:
        return skip(32);
    case String:
        return string();
    case StringList:
        return stringList();
    case ByteArray:
        return byteArray();
    case Map:
    case Hash:
        return hash(depth);
    case List: {
        std::uint32_t n = 0;
        if (!count(n, smallestVariant))
            return false;
        for (std::uint32_t i = 0; i < n; ++i) {
            if (!variant(depth + 1))
                return false;
        }
        return true;
    }
    case Brush:
        return brush();
    case Color:
        return color();
    case Pen:
        return pen();
    default:
        m_offset = start;
        m_result.typeId = type;
        return fail(Verdict::UnsupportedType);
    }
}
