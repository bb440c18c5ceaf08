#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

// A child of this test running a program. The constructor returns once the program has been
// exec'd. The destructor kills and reaps it unless it was reaped already: it is our own child,
// so until we reap it its identifier cannot pass to another process.
class ChildProcess {
public:
    // argv[0] is the program's path.
    explicit ChildProcess(const std::vector<std::string>& argv);
    // The same with the identifier chosen (clone3 with set_tid; needs root). started() is false
    // when the system refused, errno then says why.
    ChildProcess(pid_t wantedPid, const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    // Neither exited nor reaped.
    bool running() const;
    // Waits until it has exited without reaping it (it stays a zombie).
    void waitUntilExited() const;
    // Reaps it; the wait status.
    int reap();

private:
    void spawn(pid_t wantedPid, const std::vector<std::string>& argv);

    pid_t m_pid = -1;
    bool m_reaped = false;
};

// What /proc says about a process, read independently of the code under test.
std::string ReadLink(const std::string& path);
// Field number n (1-based, as in proc(5)) of /proc/<pid>/stat.
std::string StatField(pid_t pid, int n);
// A line's number from /proc/<pid>/io, e.g. "syscr".
unsigned long long IoField(pid_t pid, const char* key);
// The start address of the first line of /proc/<pid>/maps.
unsigned long long FirstMappingStart(pid_t pid);
