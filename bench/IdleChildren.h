#pragma once

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Idle children of this program; only they are ever signalled.
class IdleChildren {
public:
    ~IdleChildren() { resize(0); }

    // Starts or ends children until exactly n run; returns once every new one has exec'd.
    void resize(std::size_t n) {
        while (m_pids.size() > n) {
            const pid_t pid = m_pids.back();
            m_pids.pop_back();
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (m_pids.size() == n) {
            return;
        }
        // Each child holds the write end until its exec closes it: EOF means all have exec'd.
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0) {
            std::perror("pipe2");
            std::exit(1);
        }
        while (m_pids.size() < n) {
            const pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive the benchmark
                execl("/bin/sleep", "sleep", "100000", static_cast<char*>(nullptr));
                _exit(127);
            }
            if (pid < 0) {
                std::perror("fork");
                break;
            }
            m_pids.push_back(pid);
        }
        close(ready[1]);
        char byte;
        while (read(ready[0], &byte, 1) > 0) {
        }
        close(ready[0]);
    }

    const std::vector<pid_t>& pids() const { return m_pids; }

private:
    std::vector<pid_t> m_pids;
};
