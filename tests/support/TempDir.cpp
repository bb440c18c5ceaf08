/*
 * Creates per-test temporary folders and removes them with their contents, points HOME and the XDG
 * folders into one, and reads or writes whole files as raw bytes.
 */
#include "tests/support/TempDir.h"

#include <sys/stat.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; mkdtemp rewrites the XXXXXX in place, which is why
    // pattern.data() is passed.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/rvx-test-XXXXXX";
    // Throwing here means every constructed TempDir has an existing folder.
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // A test may leave a read-only folder behind; make it removable first.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    // Errors are ignored so the destructor never throws.
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::file(const std::string& name) const {
    return m_path + "/" + name;
}

IsolatedEnvironment::IsolatedEnvironment() {
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        std::string dir = m_root.file(name);
        // The folder is owner-only; mkdir errors are ignored and setenv overwrites existing
        // values.
        mkdir(dir.c_str(), 0700);
        setenv(name, dir.c_str(), 1);
    }
    setenv("HOME", m_root.path().c_str(), 1);
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // Failures to open or write are not reported to the caller.
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
