#pragma once

#include <cstddef>
#include <istream>
#include <vector>

// RapidJSON's input stream over a std::istream, through our own buffer so
// that the end of the input and a read error can be told apart from a NUL
// byte in the text.
class ChromeJsonInput {
public:
    using Ch = char;

    ChromeJsonInput(std::istream& input, std::size_t size)
        : m_input(input)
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
        m_input.read(m_buffer.data(), static_cast<std::streamsize>(m_buffer.size()));
        const auto got = static_cast<std::size_t>(m_input.gcount());
        m_current = m_buffer.data();
        m_end = m_current + got;
        if (got == 0)
            m_exhausted = true;
    }

    std::istream& m_input;
    std::vector<char> m_buffer;
    const char* m_current = m_buffer.data();
    const char* m_end = m_buffer.data();
    // Bytes of the buffers before the one at hand.
    std::size_t m_consumedBefore = 0;
    bool m_exhausted = false;
};
