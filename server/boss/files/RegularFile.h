#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace Boss {

// An open descriptor of a regular file, for reading. Opening never blocks
// and refuses what is not a regular file (a directory, a FIFO, a device),
// also when a link leads to it, so a client cannot make a session thread
// wait on a pipe or read an endless device.
class RegularFile {
public:
    enum class Links { Follow, Refuse };

    // utils::FileNotFoundError when the path names nothing (or, refusing
    // links, its last name is one), utils::FileAccessError when it is no
    // regular file or cannot be read. Refusing links guards a path resolved
    // before against a link swapped in since.
    explicit RegularFile(const std::filesystem::path& path, Links links = Links::Follow);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    int descriptor() const { return m_fd; }
    // The size when it was opened.
    std::uint64_t size() const { return m_size; }
    // The bytes from the current position to the end, at most limit + 1 of
    // them (so that a caller sees when the file holds more than limit).
    // utils::FileAccessError on a read error.
    std::vector<std::byte> readUpTo(std::uint64_t limit);

private:
    int m_fd = -1;
    std::uint64_t m_size = 0;
};

} // namespace Boss
