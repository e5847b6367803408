#pragma once

#include "serialization/ByteBuffer.h"
#include "serialization/Frame.h"
#include "serialization/UniParListC.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

// Cuts a received byte stream into frames (layout in Frame.h). Bytes may
// arrive in pieces of any size. The frame length is checked against
// [5, maxLength] as soon as its header is complete, and a frame's buffer grows
// only as its bytes arrive, so a peer cannot make it allocate by announcing.
//
// A bad length leaves no way to find the next frame: the reader raises
// SerializationException code 2 and stays failed (every further read raises
// again) until reset(); the caller drops the connection.
class FrameReader {
public:
    explicit FrameReader(std::size_t maxLength = WireLimits::maxFrameLength);

    // Takes received bytes; completes any number of frames.
    void append(const char* data, std::size_t size);

    // Reads through reader(char* at, std::size_t size) -> long (a socket read:
    // bytes read, or negative on failure), at most the bytes the current frame
    // still lacks and at most chunk. Returns the reader's result; after a
    // failed read the reader is as it was.
    template <typename Reader> long readFrom(Reader&& reader, std::size_t chunk = 65'536)
    {
        checkUsable();
        if (!m_length) {
            char header[Frame::headerSize];
            const std::size_t want = Frame::headerSize - m_headerFill;
            const long got = reader(header, want);
            if (got > 0)
                append(header, std::min(static_cast<std::size_t>(got), want));
            return got;
        }
        const std::size_t want = std::min(bodyMissing(), std::max<std::size_t>(chunk, 1));
        reserveBody(m_body.size() + want);
        const long got = appendRead(m_body, reader, want);
        if (got > 0)
            completeIfDone();
        return got;
    }

    // Bytes still missing from the frame being read, header or body.
    std::size_t bytesWanted() const;

    bool hasFrame() const { return !m_frames.empty(); }
    std::size_t frameCount() const { return m_frames.size(); }

    // The body of the oldest complete frame, if any.
    std::optional<std::vector<char>> takeFrame();

    // The oldest complete frame decoded, if any. A body that does not decode is
    // consumed and raises SerializationException code 2 (cause nested); the
    // stream stays in step, so the next frame can be read.
    std::optional<UniParListC> takeList();

    // True when no partial frame is buffered.
    bool atFrameBoundary() const { return m_headerFill == 0; }

    // For the end of the stream: SerializationException code 2 when a frame
    // was cut short.
    void finish() const;

    void reset();

private:
    void checkUsable() const;
    std::size_t bodyMissing() const { return *m_length - Frame::headerSize - m_body.size(); }
    void reserveBody(std::size_t size);
    void completeIfDone();

    std::size_t m_maxLength;
    char m_header[Frame::headerSize] = {};
    std::size_t m_headerFill = 0;
    std::optional<std::size_t> m_length; // set once the header is complete
    std::vector<char> m_body;
    std::deque<std::vector<char>> m_frames;
    bool m_failed = false;
};
