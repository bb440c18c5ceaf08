/*
 * Reruns the current gtest case inside a new PID namespace made with unshare, under a shell that
 * stays the namespace's PID 1. The environment variable named by kOuterNamespace tells the inner
 * run which branch it is on and carries the outer namespace's link text, so the inner run can
 * check that it really moved. Run starts commands with posix_spawnp and folds exit codes and
 * signals into a single status.
 */
#include "tests/support/PidNamespace.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kOuterNamespace = "RVX_TEST_OUTER_PIDNS";

std::string PidNamespaceOf(const char* proc) {
    std::error_code error;
    // The link text identifies the namespace; an error gives an empty string.
    return std::filesystem::read_symlink(std::string(proc) + "/ns/pid", error).string();
}

// Exit status of a command, or -1 when it could not be started.
int Run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A death by signal maps to 128 plus its number, so SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

PidNamespaceRun RunInPrivatePidNamespace() {
    if (const char* outer = std::getenv(kOuterNamespace)) {
        const std::string own = PidNamespaceOf("/proc/self");
        // An empty link, the outer namespace's link, or being PID 1 each mean this is not a
        // namespace the outer run made.
        if (own.empty() || own == outer || getpid() == 1) {
            ADD_FAILURE() << "refusing to run: not inside a private PID namespace of our own";
            // RanInside makes the macro return once the failure has been recorded.
            return PidNamespaceRun::RanInside;
        }
        return PidNamespaceRun::Inside;
    }
    // A trivial probe run; when it fails the macro skips the case.
    if (Run({"unshare", "--pid", "--fork", "--mount-proc", "true"}) != 0) {
        return PidNamespaceRun::Unavailable;
    }

    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter =
        std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    std::error_code error;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    // Set before Run so the inner run inherits it through environ, and unset afterwards so later
    // cases in this process start outside.
    setenv(kOuterNamespace, PidNamespaceOf("/proc/self").c_str(), 1);
    // The shell stays PID 1 (it does not exec the test): PID 1 ignores signals.
    const int status = Run({"unshare", "--pid", "--fork", "--mount-proc", "/bin/sh", "-c",
                            "\"$0\" \"$1\"; status=$?; exit $status", self, filter});
    unsetenv(kOuterNamespace);
    // A non-zero status covers a failure inside, an unshare failure and death by signal.
    EXPECT_EQ(status, 0) << "the case failed inside its PID namespace";
    return PidNamespaceRun::RanInside;
}
