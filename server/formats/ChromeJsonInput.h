#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <utility>
#include <vector>

// RapidJSON's input stream over a source of bytes (a std::istream, or any
// function that fills a buffer), through our own buffer so that the end of
// the input and a read error can be told apart from a NUL byte in the text.
// The source is asked for more only once the parser has taken every byte
// handed out before.
class ChromeJsonInput {
public:
    using Ch = char;
    // Fills up to size bytes at out; 0 at the end of the input.
    using Source = std::function<std::size_t(char* out, std::size_t size)>;

    // The bytes of a stream, as a source.
    static Source sourceOf(std::istream& input)
    {
        return [&input](char* out, std::size_t n) {
            input.read(out, static_cast<std::streamsize>(n));
            return static_cast<std::size_t>(input.gcount());
        };
    }

    ChromeJsonInput(std::istream& input, std::size_t size)
        : ChromeJsonInput(sourceOf(input), size)
    {
    }
    ChromeJsonInput(Source source, std::size_t size)
        : m_source(std::move(source))
        , m_buffer(size)
    {
    }

    // The parser asks for every byte twice: these stay small enough to be
    // inlined, the refill is out of line.
    Ch Peek()
    {
        if (m_current == m_end) [[unlikely]]
            return refillAndPeek();
        return *m_current;
    }
    Ch Take()
    {
        if (m_current == m_end) [[unlikely]] {
            const Ch c = refillAndPeek();
            if (m_current != m_end)
                ++m_current;
            return c;
        }
        return *m_current++;
    }
    std::size_t Tell() const { return m_consumedBefore + static_cast<std::size_t>(m_current - m_buffer.data()); }
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) { }
    void Flush() { }
    std::size_t PutEnd(Ch*) { return 0; }

    bool atEnd()
    {
        Peek();
        return m_current == m_end;
    }

private:
    [[gnu::noinline]] Ch refillAndPeek()
    {
        fill();
        return m_current == m_end ? '\0' : *m_current;
    }

    void fill()
    {
        if (m_exhausted)
            return;
        m_consumedBefore += static_cast<std::size_t>(m_end - m_buffer.data());
        const std::size_t got = m_source(m_buffer.data(), m_buffer.size());
        m_current = m_buffer.data();
        m_end = m_current + got;
        if (got == 0)
            m_exhausted = true;
    }

    Source m_source;
    std::vector<char> m_buffer;
    const char* m_current = m_buffer.data();
    const char* m_end = m_buffer.data();
    // Bytes of the buffers before the one at hand.
    std::size_t m_consumedBefore = 0;
    bool m_exhausted = false;
};
