/*
 * Keeps a file's bytes in a string with a stream position: reads copy from the position and stop
 * at the end, and writes overwrite from it and extend the string.
 */
#include "whitelist/MemoryFile.h"

#include <algorithm>
#include <cstring>

FileError MemoryFile::read(char* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    if (m_position < m_bytes.size()) {
        got = std::min<std::uint64_t>(size, m_bytes.size() - m_position);
        std::memcpy(buffer, m_bytes.data() + m_position, got);
        m_position += got;
    }
    return FileError::None;
}

// A position past the end is first padded with zero bytes. With "abcdef" at position 4, writing
// "XYZ" replaces "ef" and gives "abcdXYZ", position 7.
FileError MemoryFile::write(const char* data, std::size_t size) {
    if (m_position > m_bytes.size()) {
        m_bytes.resize(m_position, '\0');
    }
    const std::size_t at = m_position;
    const std::size_t overlap = std::min(size, m_bytes.size() - at);
    m_bytes.replace(at, overlap, data, size);
    m_position += size;
    return FileError::None;
}

FileError MemoryFile::seek(std::uint64_t position) {
    m_position = position;
    return FileError::None;
}

FileError MemoryFile::length(std::uint64_t& bytes) {
    bytes = m_bytes.size();
    return FileError::None;
}
