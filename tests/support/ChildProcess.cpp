/*
 * Starts a test's child program by fork, or by clone3 with a requested PID, and waits until exec
 * has either succeeded or reported failure through a close-on-exec pipe. m_pid and m_reaped track
 * the child: spawn sets m_pid, reap sets m_reaped, and the destructor kills and reaps a started
 * child that was not reaped yet. running and waitUntilExited use waitid with WNOWAIT, so they
 * observe the exit and leave the child waitable. The free helpers parse /proc/<pid> files read
 * through ReadWholeFile.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <sstream>
#include <stdexcept>

#include "tests/support/TempDir.h"

namespace {

// The kernel's struct clone_args up to set_tid_size.
struct CloneArgs {
    std::uint64_t flags;
    std::uint64_t pidfd;
    std::uint64_t child_tid;
    std::uint64_t parent_tid;
    std::uint64_t exit_signal;
    std::uint64_t stack;
    std::uint64_t stack_size;
    std::uint64_t tls;
    // set_tid holds the address of a pid_t array and set_tid_size its length; clone3 is passed
    // sizeof this struct.
    std::uint64_t set_tid;
    std::uint64_t set_tid_size;
};

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    spawn(0, argv);
    // With an empty argv, at(0) throws std::out_of_range instead of the runtime_error.
    if (!started()) {
        throw std::runtime_error("cannot start " + argv.at(0));
    }
}

// Does not throw: callers check started() and read errno.
ChildProcess::ChildProcess(pid_t wantedPid, const std::vector<std::string>& argv) {
    spawn(wantedPid, argv);
}

void ChildProcess::spawn(pid_t wantedPid, const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    // Closed by a successful exec; the child writes errno into it when exec fails.
    int pipeFds[2];
    // On failure m_pid stays -1, so started() is false and errno comes from pipe2.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        return;
    }
    pid_t pid;
    // A positive wantedPid takes the clone3 path; zero or negative uses plain fork.
    if (wantedPid > 0) {
        pid_t tids[1] = {wantedPid};
        CloneArgs clone{};
        clone.exit_signal = SIGCHLD;
        clone.set_tid = reinterpret_cast<std::uintptr_t>(tids);
        clone.set_tid_size = 1;
        // clone3 returns 0 in the child as fork does, so both paths share the child code below.
        pid = static_cast<pid_t>(syscall(SYS_clone3, &clone, sizeof clone));
    } else {
        pid = fork();
    }
    // A successful exec closes the write end through O_CLOEXEC; a failed one sends errno and exits
    // 127.
    if (pid == 0) {
        execv(args[0], args.data());
        const int error = errno;
        [[maybe_unused]] ssize_t ignored = write(pipeFds[1], &error, sizeof error);
        _exit(127);
    }
    // Saved because close may overwrite errno; restored when the spawn itself failed.
    const int spawnError = errno;
    // Without this close the read below would block forever, even after a successful exec.
    close(pipeFds[1]);
    if (pid < 0) {
        close(pipeFds[0]);
        errno = spawnError;
        return;
    }
    // Set before the read so that reap() on the failure path waits on this child.
    m_pid = pid;
    int execError = 0;
    ssize_t n;
    // n == 0 means EOF, so exec succeeded; n > 0 means the child wrote its errno.
    do {
        n = read(pipeFds[0], &execError, sizeof execError);
    } while (n < 0 && errno == EINTR);
    close(pipeFds[0]);
    // Reaping sets m_reaped; errno then carries the child's exec error.
    if (n > 0) {
        reap();
        m_pid = -1;
        errno = execError;
    }
}

ChildProcess::~ChildProcess() {
    // SIGKILL followed by reap leaves no zombie behind.
    if (m_pid > 0 && !m_reaped) {
        kill(m_pid, SIGKILL);
        reap();
    }
}

bool ChildProcess::running() const {
    if (m_reaped) {
        return false;
    }
    siginfo_t info{};
    // info starts zeroed and WNOHANG leaves si_pid at 0 while the child has not exited; a waitid
    // error counts as not running.
    if (waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        return false;
    }
    return info.si_pid == 0;
}

void ChildProcess::waitUntilExited() const {
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
}

int ChildProcess::reap() {
    int status = 0;
    // If waitpid fails with anything but EINTR, m_reaped is still set and 0 is returned.
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_reaped = true;
    return status;
}

std::string ReadLink(const std::string& path) {
    char buffer[4096];
    const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
    // readlink does not NUL-terminate, so n gives the length; an error or an empty target yields
    // "".
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

std::string StatField(pid_t pid, int n) {
    const std::string text = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
    // The second field is in parentheses and may itself hold spaces or ')', so parsing starts
    // after the last ')': for "5 (a b) S 1", n = 4 reads "S" and then "1".
    const std::size_t paren = text.rfind(')');
    if (n == 2 || paren == std::string::npos) {
        return {};
    }
    std::istringstream rest(text.substr(paren + 1));
    std::string field;
    for (int i = 3; i <= n && rest >> field; ++i) {
    }
    return field;
}

unsigned long long IoField(pid_t pid, const char* key) {
    std::istringstream in(ReadWholeFile("/proc/" + std::to_string(pid) + "/io"));
    std::string name;
    unsigned long long value = 0;
    // The names carry a colon, as in "syscr:"; an unreadable file or a missing key returns 0.
    while (in >> name >> value) {
        if (name == std::string(key) + ":") {
            return value;
        }
    }
    return 0;
}

unsigned long long FirstMappingStart(pid_t pid) {
    const std::string text = ReadWholeFile("/proc/" + std::to_string(pid) + "/maps");
    // A maps line starts "start-end" in hex; an empty or unreadable file makes stoull throw
    // std::invalid_argument.
    return std::stoull(text.substr(0, text.find('-')), nullptr, 16);
}
