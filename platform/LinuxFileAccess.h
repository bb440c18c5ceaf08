#pragma once

#include <string>

#include "whitelist/FileAccess.h"

// Files on Linux. "No sharing" is a non-blocking exclusive flock(2) held while the file is
// open, so a second RVX finds the file InUse instead of waiting.
class LinuxFileAccess : public FileAccess {
public:
    OpenResult openExisting(const std::string& path) override;
    OpenResult create(const std::string& path) override;
    FileError rename(const std::string& from, const std::string& to) override;
    FileError remove(const std::string& path) override;
    FileError syncFolder(const std::string& folder) override;
};

// The running program's own full path (/proc/self/exe); empty when it can't be read.
std::string RunningExecutablePath();
