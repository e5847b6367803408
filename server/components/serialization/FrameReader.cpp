#include "serialization/FrameReader.h"

#include "serialization/SerializationException.h"

#include <cstring>

FrameReader::FrameReader(std::size_t maxLength)
    : m_maxLength(maxLength)
{
}

void FrameReader::checkUsable() const
{
    if (m_failed)
        throw SerializationException(SerializationException::DeserializationError);
}

std::size_t FrameReader::bytesWanted() const
{
    if (!m_length)
        return Frame::headerSize - m_headerFill;
    return bodyMissing();
}

void FrameReader::reserveBody(std::size_t size)
{
    // Geometric growth, but never beyond the announced length.
    if (size <= m_body.capacity())
        return;
    const std::size_t bodyLength = *m_length - Frame::headerSize;
    m_body.reserve(std::min(std::max(size, 2 * m_body.capacity()), bodyLength));
}

void FrameReader::completeIfDone()
{
    if (m_length && bodyMissing() == 0) {
        m_frames.push_back(std::move(m_body));
        m_body = {};
        m_length.reset();
        m_headerFill = 0;
    }
}

void FrameReader::append(const char* data, std::size_t size)
{
    checkUsable();
    while (size > 0) {
        if (!m_length) {
            const std::size_t take = std::min(size, Frame::headerSize - m_headerFill);
            std::memcpy(m_header + m_headerFill, data, take);
            m_headerFill += take;
            data += take;
            size -= take;
            if (m_headerFill < Frame::headerSize)
                return;
            try {
                m_length = Frame::readLength(m_header, m_maxLength);
            } catch (...) {
                m_failed = true;
                throw;
            }
            completeIfDone(); // a frame of header only
            continue;
        }
        const std::size_t take = std::min(size, bodyMissing());
        reserveBody(m_body.size() + take);
        m_body.insert(m_body.end(), data, data + take);
        data += take;
        size -= take;
        completeIfDone();
    }
}

std::optional<std::vector<char>> FrameReader::takeFrame()
{
    if (m_frames.empty())
        return std::nullopt;
    std::vector<char> body = std::move(m_frames.front());
    m_frames.pop_front();
    return body;
}

std::optional<UniParListC> FrameReader::takeList()
{
    std::optional<std::vector<char>> body = takeFrame();
    if (!body)
        return std::nullopt;
    return Frame::decodeBody(*body);
}

void FrameReader::finish() const
{
    checkUsable();
    if (!atFrameBoundary())
        throw SerializationException(SerializationException::DeserializationError);
}

void FrameReader::reset()
{
    m_headerFill = 0;
    m_length.reset();
    m_body = {};
    m_frames.clear();
    m_failed = false;
}
