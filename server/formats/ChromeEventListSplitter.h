#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>

// Cuts a trace-event document into the text around its event list and
// blocks of whole elements of that list, so that the events of one document
// can be parsed on several threads. A scan that knows strings, escapes and
// nesting, not a parse: the blocks are parsed afterwards. Whatever the scan
// does not expect (no event list array, an escaped member name, a NUL byte,
// an object list that ends early) makes it give up, and the document is then
// read as a whole.
class ChromeEventListSplitter {
public:
    struct Block {
        // Whole elements of the list, as a document of their own nested as
        // deep as in the file.
        std::string text;
        // Objects among the elements: the events the parse will find.
        std::uint64_t objects = 0;
    };
    enum class Step { Block, End, Unsupported };

    ChromeEventListSplitter(std::istream& input, std::size_t blockSize);

    // Reads up to the opening bracket of the event list; false when the
    // scan cannot find it.
    bool findEventList();
    // The document up to and including the event list's opening bracket.
    const std::string& prefix() const { return m_prefix; }
    bool bareArray() const { return m_bareArray; }

    // The next elements, about blockSize bytes of them: Block; End after the
    // last, with suffix() then the rest of the document.
    Step next(Block& block);
    // The document after the event list's closing bracket.
    const std::string& suffix() const { return m_suffix; }
    // A bare array whose closing bracket is missing at the end of the input.
    bool unterminated() const { return m_unterminated; }
    // No block follows.
    bool finished() const { return m_finished; }

private:
    // Appends up to m_blockSize more bytes of input to m_pending; false at
    // the end of the input.
    bool readMore();
    // Scans m_pending from m_scanned: false on something unexpected.
    bool scanList();
    // Scans the bytes from..to one at a time, up to the end of the list.
    bool scanBytes(std::size_t from, std::size_t to);
    // A byte that steers the scan outside texts, at position at.
    bool structural(char c, std::size_t at);

    std::istream& m_input;
    const std::size_t m_blockSize;
    std::string m_prefix;
    std::string m_suffix;
    // Input bytes not handed out yet; in the list, from an element's start.
    std::string m_pending;
    std::size_t m_scanned = 0;
    // In the list: the last separating comma scanned and the objects before
    // it; the end of the list once seen.
    std::size_t m_lastComma = std::string::npos;
    std::uint64_t m_objectsBeforeComma = 0;
    std::uint64_t m_objects = 0;
    std::size_t m_listEnd = std::string::npos;
    // Scan state inside the list: depth below it, inside a string, after a
    // backslash in a string.
    std::size_t m_depth = 0;
    bool m_inString = false;
    bool m_escaped = false;
    bool m_bareArray = false;
    // No more input.
    bool m_ended = false;
    // No more blocks.
    bool m_finished = false;
    bool m_unterminated = false;
};
