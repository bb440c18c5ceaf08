// The real program: started as a user would, ended by the signals of logout and Ctrl+C.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QSettings>
#include <QThread>
#include <cstdlib>
#include <filesystem>

#include "frame/Profile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// A copy of the program in its own folder (its data folder) with its own profile.
class RunningProgram {
public:
    explicit RunningProgram(std::vector<std::string> arguments = {}) {
        m_program = m_folder.file("rvx");
        std::filesystem::copy_file(RVX_PROGRAM, m_program);
        m_pid = fork();
        if (m_pid == 0) {
            std::vector<char*> argv{m_program.data()};
            for (std::string& argument : arguments) {
                argv.push_back(argument.data());
            }
            argv.push_back(nullptr);
            execv(m_program.c_str(), argv.data());
            _exit(127);
        }
    }
    ~RunningProgram() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    // The frame writes ApplicationLook while it is created: the window is on its way.
    bool WaitForFrame() {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20000) {
            if (OpenProfile()->contains(QString::fromLatin1(kApplicationLookKey))) {
                return true;
            }
            QThread::msleep(20);
        }
        return false;
    }

    // The exit status, or -1 when it did not end normally.
    int EndWith(int signal) {
        kill(m_pid, signal);
        int status = 0;
        pid_t done = waitpid(m_pid, &status, 0);
        m_pid = -1;
        return done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const TempDir& folder() const { return m_folder; }

private:
    TempDir m_folder;
    std::string m_program;
    pid_t m_pid = -1;
};

}  // namespace

// One signal per case: the profile's place is fixed once per test process.
class EndSignal : public ::testing::TestWithParam<int> {};

TEST_P(EndSignal, ClosesTheWindowTheOrdinaryWay) {
    IsolatedEnvironment env;
    RunningProgram program;
    ASSERT_TRUE(program.WaitForFrame());
    EXPECT_EQ(program.EndWith(GetParam()), 0);
    // The window closed the ordinary way: the workspace and the whitelist were saved.
    EXPECT_TRUE(OpenProfile()->contains(QStringLiteral("Workspace/MainFrame/State")));
    EXPECT_TRUE(std::filesystem::exists(program.folder().file("whitelist.txt")));
}

INSTANTIATE_TEST_SUITE_P(Program, EndSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

// On a real X display (Xvfb), as a new user would start it: the main window comes up, and
// SIGTERM closes it cleanly, saving the whitelist. (Its title is checked offscreen: here a
// new-process alert may already run through it.)
TEST(Program, ShowsItsWindowOnAnXDisplayAndClosesCleanly) {
    if (std::system("command -v xvfb-run >/dev/null && command -v xwininfo >/dev/null") != 0) {
        GTEST_SKIP() << "xvfb-run or xwininfo missing (xvfb, x11-utils)";
    }
    IsolatedEnvironment env;
    TempDir folder;
    std::string program = folder.file("rvx");
    std::filesystem::copy_file(RVX_PROGRAM, program);
    // The window is found by its class; its title may already carry a new-process alert.
    const std::string script = R"(
        QT_QPA_PLATFORM=xcb "$1" & pid=$!
        for i in $(seq 1 200); do
            line=$(xwininfo -root -tree | grep -F '("rvx" "rvx")' | grep -E ' [0-9]{3,}x[0-9]{3,}\+')
            [ -n "$line" ] && break
            sleep 0.1
        done
        echo "window: $line"
        kill -TERM $pid
        wait $pid
        echo "status: $?")";
    std::string quoted;  // the script inside single quotes
    for (char c : script) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    std::string command = "xvfb-run -a -s '-screen 0 1280x900x24' bash -c '" + quoted + "' _ '" +
                          program + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[1024];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) {
        output.append(buffer, n);
    }
    pclose(pipe);
    EXPECT_NE(output.find("(\"rvx\" \"rvx\")"), std::string::npos) << output;
    EXPECT_NE(output.find("status: 0"), std::string::npos) << output;
    EXPECT_TRUE(std::filesystem::exists(folder.file("whitelist.txt")));
}
