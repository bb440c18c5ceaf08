#pragma once

#include <string>

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    // path() + "/" + name
    std::string file(const std::string& name) const;

private:
    std::string m_path;
};

// Gives the running test its own XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_CACHE_HOME inside a
// temporary folder, so no test reads or writes a real profile.
class IsolatedEnvironment {
public:
    IsolatedEnvironment();
    const TempDir& root() const { return m_root; }

private:
    TempDir m_root;
};

// Whole content of a file as bytes; empty when it can't be read.
std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& bytes);
