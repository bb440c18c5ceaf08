#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Why a file operation failed. Turned into words only where the user is told.
enum class FileError {
    None,
    NotFound,      // the file, or a folder on its path, does not exist
    InUse,         // another holder has the file's exclusive lock (another RVX)
    AccessDenied,  // permissions
    ReadOnly,      // the file system is mounted read-only
    NoSpace,       // disk full or quota exhausted
    NotAFile,      // a folder or something else that is not a regular file is in the way
    Io,            // any other failure of the disk or the system
};

// One open file, positioned like a stream. Destroying it closes it and gives up its lock.
class OpenedFile {
public:
    virtual ~OpenedFile() = default;

    // Reads up to `size` bytes at the position and advances it. `got` is short only at the end
    // of the data.
    virtual FileError read(char* buffer, std::size_t size, std::size_t& got) = 0;
    // Writes all `size` bytes at the position, or fails; after a failure an unknown part of
    // them may have reached the file.
    virtual FileError write(const char* data, std::size_t size) = 0;
    virtual FileError seek(std::uint64_t position) = 0;
    virtual std::uint64_t position() const = 0;
    virtual FileError length(std::uint64_t& bytes) = 0;
    // Flushes what was written to the disk.
    virtual FileError sync() = 0;
    // Closes now, reporting what the close reports; the object may only be destroyed after.
    virtual FileError close() = 0;
};

struct OpenResult {
    std::unique_ptr<OpenedFile> file;  // null on failure
    FileError error = FileError::None;
};

// The file operations the whitelist needs. Every file is opened "with no sharing": it holds an
// exclusive lock that a second holder can't take, and a file someone else holds counts as one
// that cannot be opened (InUse).
class FileAccess {
public:
    virtual ~FileAccess() = default;

    // An existing regular file, for reading.
    virtual OpenResult openExisting(const std::string& path) = 0;
    // A regular file for reading and writing, created when missing and emptied.
    virtual OpenResult create(const std::string& path) = 0;
    // Replaces `to` by `from` in one step: anyone looking at `to` sees the old or the new file.
    virtual FileError rename(const std::string& from, const std::string& to) = 0;
    virtual FileError remove(const std::string& path) = 0;
    // Makes the folder's latest renames survive a power cut.
    virtual FileError syncFolder(const std::string& folder) = 0;
};
