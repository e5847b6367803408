#include "formats/Otf2AnchorCheck.h"

#include "serialization/CtpError.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// A real anchor holds a header, three strings and the trace properties: a few
// kilobytes. Anything far larger is no anchor, and is not read into memory
// (every worker runs this check).
constexpr std::uintmax_t maxAnchorBytes = 16u << 20;

// The layout the library reads, whatever version the file claims:
//   2 bytes buffer header, "OTF2\0", 2 bytes, version (3 x uint8),
//   chunk sizes of events and definitions (2 x uint64), substrate and
//   compression (2 x uint8), numbers of locations and definitions (2 x uint64),
//   machine name, creator, description (strings ending in '\0'),
//   property count (uint32), per property its name and value (strings),
//   trace id (uint64), numbers of snapshots and thumbnails (2 x uint32),
//   end of chunk (0x02).
// Only the sizes of the numbers matter here, except for the property count.
constexpr std::string_view magic { "OTF2\0", 5 };
constexpr std::size_t magicOffset = 2;
constexpr std::size_t stringsOffset = 46;
constexpr std::uint8_t endOfChunk = 0x02;

[[noreturn]] void refuseAnchorFile(const std::string& file, const std::string& why)
{
    throw Ctp::Error(Ctp::Error::TraceOpenFailed, "The anchor file " + file + " cannot be read: " + why + ".");
}

class AnchorBytes {
public:
    AnchorBytes(std::string file, std::vector<unsigned char> bytes)
        : m_file(std::move(file))
        , m_bytes(std::move(bytes))
    {
    }

    std::size_t size() const { return m_bytes.size(); }
    std::size_t position() const { return m_position; }
    void seek(std::size_t position) { m_position = position; }

    // Skips a string; refuses it when its end is missing.
    void skipString(const char* what)
    {
        const void* end
            = m_position < size() ? std::memchr(m_bytes.data() + m_position, '\0', size() - m_position) : nullptr;
        if (!end)
            refuse(std::string("the ") + what + " runs past the end of the file");
        m_position = static_cast<std::size_t>(static_cast<const unsigned char*>(end) - m_bytes.data()) + 1;
    }

    void require(std::size_t bytes, const char* what) const
    {
        if (bytes > size() - m_position)
            refuse(std::string("the file ends inside the ") + what);
    }

    // Little-endian: the only byte order this library's reader accepts.
    std::uint32_t readUint32(const char* what)
    {
        require(4, what);
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value = (value << 8) | m_bytes[m_position + 3 - i];
        m_position += 4;
        return value;
    }

    unsigned char at(std::size_t position) const { return m_bytes[position]; }
    std::string_view view(std::size_t position, std::size_t length) const
    {
        return { reinterpret_cast<const char*>(m_bytes.data()) + position, length };
    }

    [[noreturn]] void refuse(const std::string& why) const { refuseAnchorFile(m_file, why); }

private:
    std::string m_file;
    std::vector<unsigned char> m_bytes;
    std::size_t m_position = 0;
};

std::vector<unsigned char> readWhole(const std::string& file)
{
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in)
        refuseAnchorFile(file, "it cannot be opened");
    const std::streamoff length = in.tellg();
    if (length < 0)
        refuseAnchorFile(file, "its size cannot be read");
    if (static_cast<std::uintmax_t>(length) > maxAnchorBytes)
        refuseAnchorFile(file, "it is too large for an anchor file");
    std::vector<unsigned char> bytes(static_cast<std::size_t>(length));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), length))
        refuseAnchorFile(file, "reading it failed");
    return bytes;
}

} // namespace

void checkOtf2AnchorFile(const std::string& anchorFile)
{
    AnchorBytes anchor(anchorFile, readWhole(anchorFile));
    if (anchor.size() < stringsOffset || anchor.view(magicOffset, magic.size()) != magic)
        anchor.refuse("it is not an OTF2 anchor file");

    anchor.seek(stringsOffset);
    anchor.skipString("machine name");
    anchor.skipString("creator");
    anchor.skipString("description");

    const std::uint32_t properties = anchor.readUint32("property count");
    // Each property takes at least its two string ends.
    if (properties > (anchor.size() - anchor.position()) / 2)
        anchor.refuse("its property count (" + std::to_string(properties) + ") exceeds what the file holds");
    for (std::uint32_t i = 0; i < properties; ++i) {
        anchor.skipString("property name");
        anchor.skipString("property value");
    }
    anchor.require(8 + 4 + 4 + 1, "trace id and the counts that follow it");
    anchor.seek(anchor.position() + 8 + 4 + 4);
    if (anchor.at(anchor.position()) != endOfChunk)
        anchor.refuse("its fields do not end where the file says they do");
}
