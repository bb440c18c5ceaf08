#pragma once

#include <string>

#include "whitelist/FileAccess.h"

// A file held in memory: for reading a whitelist image that is not on disk (the fuzzer, tests).
class MemoryFile : public OpenedFile {
public:
    explicit MemoryFile(std::string bytes = {}) : m_bytes(std::move(bytes)) {}

    const std::string& bytes() const { return m_bytes; }

    FileError read(char* buffer, std::size_t size, std::size_t& got) override;
    FileError write(const char* data, std::size_t size) override;
    FileError seek(std::uint64_t position) override;
    std::uint64_t position() const override { return m_position; }
    FileError length(std::uint64_t& bytes) override;
    FileError sync() override { return FileError::None; }
    FileError close() override { return FileError::None; }

private:
    std::string m_bytes;
    std::uint64_t m_position = 0;
};
