/*
 * Implements FileAccess over POSIX calls. Every open goes through Take, which rejects anything but
 * a regular file and takes a non-blocking exclusive flock, so a file another process holds comes
 * back as InUse. The returned LinuxFile owns the descriptor, and with it the lock, until close or
 * destruction. FromErrno turns each errno into a FileError, and create empties a file only after
 * Take has locked it.
 */
#include "platform/LinuxFileAccess.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <vector>

namespace {

// Unlisted codes become Io. EWOULDBLOCK is what flock with LOCK_NB reports when another descriptor
// holds the lock.
FileError FromErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return FileError::NotFound;
        case EWOULDBLOCK:
            return FileError::InUse;
        case EACCES:
        case EPERM:
            return FileError::AccessDenied;
        case EROFS:
            return FileError::ReadOnly;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return FileError::NoSpace;
        case EISDIR:
        case ENOTEMPTY:
        case EEXIST:
        case ENXIO:
            return FileError::NotAFile;
        default:
            return FileError::Io;
    }
}

// m_fd is -1 once closed; the destructor closes, so dropping the object releases the lock.
class LinuxFile : public OpenedFile {
public:
    explicit LinuxFile(int fd) : m_fd(fd) {}
    ~LinuxFile() override { close(); }

    // Loops until size bytes have arrived or end of file. With size 100 and a file of 30 bytes,
    // the first read gives 30 and the second gives 0, so got is 30 with None. A short count thus
    // means end of file, and got also reports the bytes read before an error.
    FileError read(char* buffer, std::size_t size, std::size_t& got) override {
        got = 0;
        while (got < size) {
            const ssize_t n = ::read(m_fd, buffer + got, size - got);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return FromErrno(errno);
            }
            if (n == 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        return FileError::None;
    }

    // Short writes are continued and EINTR is retried; on an error, the bytes already written stay
    // in the file.
    FileError write(const char* data, std::size_t size) override {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(m_fd, data + done, size - done);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return FromErrno(errno);
            }
            done += static_cast<std::size_t>(n);
        }
        return FileError::None;
    }

    FileError seek(std::uint64_t position) override {
        if (::lseek(m_fd, static_cast<off_t>(position), SEEK_SET) < 0) {
            return FromErrno(errno);
        }
        return FileError::None;
    }

    // A failed lseek reads as 0, the same as the start of the file.
    std::uint64_t position() const override {
        const off_t at = ::lseek(m_fd, 0, SEEK_CUR);
        return at < 0 ? 0 : static_cast<std::uint64_t>(at);
    }

    FileError length(std::uint64_t& bytes) override {
        struct stat st {};
        if (::fstat(m_fd, &st) != 0) {
            return FromErrno(errno);
        }
        bytes = static_cast<std::uint64_t>(st.st_size);
        return FileError::None;
    }

    FileError sync() override { return ::fsync(m_fd) == 0 ? FileError::None : FromErrno(errno); }

    // A second call finds m_fd negative and returns None.
    FileError close() override {
        if (m_fd < 0) {
            return FileError::None;
        }
        // Closing releases the lock; close(2) must not be retried, even after EINTR.
        const int result = ::close(m_fd);
        // Set before the result is reported, so neither a later close nor the destructor closes a
        // number that may already name another file.
        m_fd = -1;
        return result == 0 || errno == EINTR ? FileError::None : FromErrno(errno);
    }

private:
    int m_fd;
};

// Locks a freshly opened descriptor and makes sure it is a regular file; closes it on failure.
OpenResult Take(int fd) {
    if (fd < 0) {
        return {nullptr, FromErrno(errno)};
    }
    // Made before the checks so its destructor closes fd on each failure return below.
    auto file = std::make_unique<LinuxFile>(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return {nullptr, FromErrno(errno)};
    }
    // Directories, FIFOs and devices are refused here.
    if (!S_ISREG(st.st_mode)) {
        return {nullptr, FileError::NotAFile};
    }
    // Only EINTR retries; a held lock fails at once as InUse.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) {
            return {nullptr, FromErrno(errno)};
        }
    }
    return {std::move(file), FileError::None};
}

}  // namespace

OpenResult LinuxFileAccess::openExisting(const std::string& path) {
    // O_NONBLOCK: a FIFO in the file's place must not hang the start; plain files ignore it.
    return Take(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
}

OpenResult LinuxFileAccess::create(const std::string& path) {
    // Without O_EXCL an existing file is opened too; 0666 is reduced by the umask.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    OpenResult result = Take(fd);
    // Emptied only once the lock is held, so a file another RVX is writing is left alone.
    if (result.file && ::ftruncate(fd, 0) != 0) {
        return {nullptr, FromErrno(errno)};
    }
    return result;
}

FileError LinuxFileAccess::rename(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? FileError::None : FromErrno(errno);
}

FileError LinuxFileAccess::remove(const std::string& path) {
    return ::unlink(path.c_str()) == 0 ? FileError::None : FromErrno(errno);
}

// fsync on the directory makes entries created or renamed in it durable; an empty folder means the
// current directory.
FileError LinuxFileAccess::syncFolder(const std::string& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return FromErrno(errno);
    }
    const FileError error = ::fsync(fd) == 0 ? FileError::None : FromErrno(errno);
    ::close(fd);
    return error;
}

// readlink doesn't add a terminator, so the length comes from n. A result that fills the buffer
// may be cut short, so the size doubles and the read repeats: 4096, then 8192, and so on.
std::string RunningExecutablePath() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            return {};
        }
        if (static_cast<std::size_t>(n) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(n));
        }
        buffer.resize(buffer.size() * 2);
    }
}
