#include "serialization/UniParListC.h"

#include "serialization/ByteBuffer.h"

#include <msgpack.hpp>

#include <iomanip>
#include <ostream>
#include <stdexcept>

namespace {

bool isKnownVersion(const UniParListC::FormatVersion& version)
{
    return version == UniParListC::plainVersion || version == UniParListC::compressedVersion;
}

std::int32_t versionNumber(const UniParListC::FormatVersion& version)
{
    // 32-bit arithmetic, as the peers compute it.
    const std::uint32_t number = std::uint32_t { version.major } * 1'000'000u + std::uint32_t { version.minor } * 1'000u
        + std::uint32_t { version.patch };
    return static_cast<std::int32_t>(number);
}

UniParListC::FormatVersion versionFromNumber(std::int32_t number)
{
    return { static_cast<std::uint16_t>((number / 1'000'000) % 1'000),
        static_cast<std::uint16_t>((number / 1'000) % 1'000), static_cast<std::uint16_t>(number % 1'000) };
}

} // namespace

UniParListC::UniParListC(FormatVersion version)
    : m_version(version)
{
}

UniParListC::UniParListC(const std::vector<char>& bytes, std::size_t start, std::size_t end)
    : m_version(rawVersion)
{
    deserialize(bytes, start, end);
}

UniParListC::UniParListC(const UniParListC& other)
    : m_version(other.m_version)
{
    for (const auto& [key, value] : other.m_entries) {
        std::unique_ptr<MsgPack> copy;
        if (m_version == plainVersion)
            copy = std::make_unique<MsgPack>(dynamic_cast<const MsgPack&>(*value));
        else if (m_version == compressedVersion)
            copy = std::make_unique<CompressedMsgPack>(dynamic_cast<const CompressedMsgPack&>(*value));
        else
            throw SerializationException(SerializationException::IncompatibleVersion);
        m_entries.emplace(key, std::move(copy));
    }
}

UniParListC& UniParListC::operator=(const UniParListC& other)
{
    if (this != &other) {
        UniParListC copy(other);
        std::swap(m_version, copy.m_version);
        m_entries.swap(copy.m_entries);
    }
    return *this;
}

void UniParListC::checkEntryVersion() const
{
    if (!isKnownVersion(m_version))
        throw SerializationException(SerializationException::IncompatibleVersion);
}

std::unique_ptr<MsgPack> UniParListC::makeValue() const
{
    checkEntryVersion();
    if (m_version == compressedVersion)
        return std::make_unique<CompressedMsgPack>();
    return std::make_unique<MsgPack>();
}

std::size_t UniParListC::writeHeader(std::vector<char>& out, std::int32_t value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    const char header[headerSize] = { 0x02, static_cast<char>(bits & 0xFF), static_cast<char>((bits >> 8) & 0xFF),
        static_cast<char>((bits >> 16) & 0xFF), static_cast<char>((bits >> 24) & 0xFF) };
    appendBytes(out, header, headerSize);
    return headerSize;
}

std::int32_t UniParListC::readHeader(const std::vector<char>& bytes, std::size_t& pos)
{
    if (pos > bytes.size() || bytes.size() - pos < headerSize)
        throw SerializationException(SerializationException::DeserializationError);
    // The leading 0x02 is not checked.
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i)
        bits |= std::uint32_t { static_cast<unsigned char>(bytes[pos + 1 + i]) } << (8 * i);
    pos += headerSize;
    return static_cast<std::int32_t>(bits);
}

std::size_t UniParListC::serialize(std::vector<char>& out) const
{
    const std::size_t before = out.size();
    writeHeader(out, magic);
    writeHeader(out, versionNumber(m_version));
    for (const auto& [key, value] : m_entries) {
        checkEntryVersion();
        WireBuffer buffer(out);
        WirePacker packer(buffer);
        packer.pack_int32(key);
        value->serialize(out);
    }
    return out.size() - before;
}

std::vector<char> UniParListC::serialize() const
{
    std::vector<char> out;
    serialize(out);
    return out;
}

std::size_t UniParListC::deserialize(const std::vector<char>& bytes, std::size_t start, std::size_t end)
{
    if (end == wholeBuffer)
        end = bytes.size();
    m_entries.clear();
    m_version = rawVersion;

    std::size_t pos = start;
    if (readHeader(bytes, pos) == magic) {
        m_version = versionFromNumber(readHeader(bytes, pos));
    } else {
        // No magic: the five bytes are data of a raw stream.
        pos = start;
    }

    MsgPack key; // reused: keys are integers and need no memory
    while (pos < end) {
        checkEntryVersion();
        key.deserialize(bytes, pos);
        const std::int32_t number = key.object().as<std::int32_t>();
        std::unique_ptr<MsgPack> value = makeValue();
        value->deserialize(bytes, pos);
        m_entries.emplace(number, std::move(value));
    }
    return pos - start;
}

UniParInterface& UniParListC::at(std::int32_t key)
{
    const auto found = m_entries.find(key);
    if (found == m_entries.end())
        throw std::out_of_range("UniParListC::at");
    return *found->second;
}

const UniParInterface& UniParListC::at(std::int32_t key) const
{
    const auto found = m_entries.find(key);
    if (found == m_entries.end())
        throw std::out_of_range("UniParListC::at");
    return *found->second;
}

MsgPack& UniParListC::get(std::int32_t key)
{
    const auto found = m_entries.find(key);
    if (found != m_entries.end())
        return *found->second;
    return *m_entries.emplace(key, makeValue()).first->second;
}

bool UniParListC::operator==(const UniParListC& other) const
{
    if (m_entries.size() != other.m_entries.size())
        return false;
    for (const auto& [key, value] : m_entries) {
        const auto found = other.m_entries.find(key);
        if (found == other.m_entries.end() || !value->equals(*found->second))
            return false;
    }
    return true;
}

std::ostream& operator<<(std::ostream& out, const UniParListC& list)
{
    for (const auto& [key, value] : list.entries())
        out << std::setw(28) << key << " : " << value->toString() << '\n';
    return out;
}
