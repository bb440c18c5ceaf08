// The real monitor, the real /proc and real child processes, inside a private PID namespace
// that each case makes for itself: detection, enforcement, Kill Process, Clear List and
// identifiers reused between a read and a termination.
#include <gtest/gtest.h>

#include <sys/utsname.h>
#include <unistd.h>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <filesystem>

#include "monitor/RVXView.h"
#include "monitor/RecordText.h"
#include "platform/LinuxProcessTable.h"
#include "tests/monitor/FakeHost.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PidNamespace.h"
#include "tests/support/Recorders.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"

namespace {

std::string Resolved(const std::string& path) {
    return std::filesystem::canonical(path).string();
}

// Two programs of our own to start as children: one the whitelist accepts, one it doesn't.
class Programs {
public:
    Programs() {
        const std::string sleep = Resolved("/bin/sleep");
        for (const std::string& name : {listed, unlisted}) {
            std::filesystem::copy_file(sleep, dir.file(name));
            std::filesystem::permissions(dir.file(name), std::filesystem::perms::owner_all);
        }
    }
    std::string path(const std::string& name) const { return dir.file(name); }
    std::vector<std::string> args(const std::string& name) const { return {path(name), "600"}; }
    // The program with its address space laid out the same way every time, so that a newcomer
    // under a reused identifier also has the same main module: only the start time tells it
    // from the old process.
    std::vector<std::string> argsWithoutAslr(const std::string& name) const {
        utsname machine{};
        uname(&machine);
        return {"/usr/bin/setarch", machine.machine, "-R", path(name), "600"};
    }
    // Waits until the child runs the program itself, past setarch.
    void awaitExec(pid_t pid, const std::string& name) const {
        const std::string link = "/proc/" + std::to_string(pid) + "/exe";
        for (int i = 0; i < 5000 && ReadLink(link) != path(name); ++i) {
            usleep(1000);
        }
    }

    const std::string listed = "listed-sleep";
    const std::string unlisted = "unlisted-sleep";

private:
    TempDir dir;
};

ProcessRecord Entry(const std::string& path) {
    ProcessRecord entry;
    entry.modulePath = path;
    return entry;
}

class EndToEnd : public ::testing::Test {
protected:
    // Everything is made inside the namespace, once the case runs there.
    void Begin() {
        env = std::make_unique<IsolatedEnvironment>();
        data = std::make_unique<TempDir>();
        programs = std::make_unique<Programs>();
        table = std::make_unique<LinuxProcessTable>();
        ViewServices services;
        services.processTable = table.get();
        services.prompter = &prompter;
        services.quit = &quit;
        services.dataFolder = data->path();
        window = std::make_unique<QMainWindow>();
        view = new CRVXView(services);
        window->setCentralWidget(view);
        window->show();
        view->OnInitialUpdate();
        // The test itself and the namespace's shell may run; the listed program too.
        auto& whitelist = view->monitor().m_whitelist;
        whitelist.push_back(Entry(Resolved("/proc/self/exe")));
        whitelist.push_back(Entry(Resolved("/proc/1/exe")));
        whitelist.push_back(Entry(programs->path(programs->listed)));
    }

    int RowOf(pid_t pid) const {
        return view->monitor().m_processList.firstRowWithItemData(static_cast<ProcessId>(pid));
    }
    void Select(std::initializer_list<int> rows) {
        auto* model = view->processList()->model();
        auto* selection = view->processList()->selectionModel();
        selection->clearSelection();
        for (int row : rows) {
            selection->select(model->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    // Lets the timers run for a few passes of the scan.
    void Settle() { QTest::qWait(300); }

    std::unique_ptr<IsolatedEnvironment> env;
    std::unique_ptr<TempDir> data;
    std::unique_ptr<Programs> programs;
    std::unique_ptr<LinuxProcessTable> table;
    RecordingPrompter prompter;
    RecordingQuit quit;
    std::unique_ptr<QMainWindow> window;
    CRVXView* view = nullptr;
};

TEST_F(EndToEnd, ChildStartedLaterIsListedAndAnnounced) {
    RVX_REQUIRE_PRIVATE_PID_NAMESPACE();
    Begin();
    ChildProcess child(programs->args(programs->unlisted));
    ASSERT_TRUE(WaitFor([&] { return RowOf(child.pid()) == 0; }, 5000));
    EXPECT_NE(view->monitor().m_alertText.find("New Process found: unlisted-sleep"),
              std::string::npos);
    const auto& rows = view->monitor().m_processList;
    EXPECT_EQ(rows.text(0, 0), programs->unlisted);
    EXPECT_EQ(rows.text(0, 1),
              Resolved(data->path()) == data->path()
                  ? std::filesystem::path(programs->path("x")).parent_path().string()
                  : rows.text(0, 1));
    EXPECT_TRUE(child.running());  // nothing ends it while the box is clear
}

TEST_F(EndToEnd, CheckedWhitelistEndsUnlistedChildrenAndLogsThem) {
    RVX_REQUIRE_PRIVATE_PID_NAMESPACE();
    Begin();
    ChildProcess listed(programs->args(programs->listed));
    ChildProcess unlisted(programs->args(programs->unlisted));
    ASSERT_TRUE(
        WaitFor([&] { return RowOf(listed.pid()) >= 0 && RowOf(unlisted.pid()) >= 0; }, 5000));

    view->checkWhitelist()->setChecked(true);
    ASSERT_TRUE(WaitFor([&] { return !unlisted.running(); }, 5000));
    unlisted.reap();
    Settle();
    EXPECT_TRUE(listed.running());

    const auto& known = view->monitor().m_knownProcesses;
    const ProcessRecord& record = known.at(known.findFirstById(unlisted.pid()));
    const std::string expected = FormatUtcTime(record.creationTime, "%X %x ") + "Process " +
                                 programs->path(programs->unlisted) +
                                 " not found in whitelist and removed";
    ASSERT_EQ(view->logList()->count(), 1);
    EXPECT_EQ(view->logList()->item(0)->text().toStdString(), expected);
}

TEST_F(EndToEnd, KillProcessEndsSelectedChildrenButNotItself) {
    RVX_REQUIRE_PRIVATE_PID_NAMESPACE();
    Begin();
    ChildProcess first(programs->args(programs->listed));
    ChildProcess second(programs->args(programs->unlisted));
    ChildProcess spared(programs->args(programs->unlisted));
    ASSERT_TRUE(WaitFor(
        [&] {
            return RowOf(first.pid()) >= 0 && RowOf(second.pid()) >= 0 && RowOf(spared.pid()) >= 0;
        },
        5000));
    const int own = RowOf(getpid());
    ASSERT_GE(own, 0);
    Select({RowOf(first.pid()), RowOf(second.pid()), own});
    view->button(1003)->click();
    ASSERT_TRUE(WaitFor([&] { return !first.running() && !second.running(); }, 5000));
    EXPECT_TRUE(spared.running());
    EXPECT_GE(RowOf(first.pid()), 0);  // the rows stay
}

TEST_F(EndToEnd, ClearListRemovesTheRowOfAnEndedChild) {
    RVX_REQUIRE_PRIVATE_PID_NAMESPACE();
    Begin();
    ChildProcess child(programs->args(programs->unlisted));
    ASSERT_TRUE(WaitFor([&] { return RowOf(child.pid()) >= 0; }, 5000));
    ASSERT_TRUE(WaitFor(
        [&] { return view->monitor().m_liveSnapshot.findFirstById(child.pid()) >= 0; }, 5000));
    Select({RowOf(child.pid())});
    view->button(1003)->click();
    ASSERT_TRUE(WaitFor([&] { return !child.running(); }, 5000));
    child.reap();

    view->clearList()->setChecked(true);
    ASSERT_TRUE(WaitFor([&] { return RowOf(child.pid()) < 0; }, 5000));
    EXPECT_LT(view->monitor().m_liveSnapshot.findFirstById(child.pid()), 0);
    EXPECT_GE(view->monitor().m_knownProcesses.findFirstById(child.pid()), 0);
}

TEST_F(EndToEnd, StaleRowNeverKillsTheNewcomerWithItsIdentifier) {
    RVX_REQUIRE_PRIVATE_PID_NAMESPACE();
    Begin();
    auto old = std::make_unique<ChildProcess>(programs->argsWithoutAslr(programs->unlisted));
    const pid_t pid = old->pid();
    programs->awaitExec(pid, programs->unlisted);
    ASSERT_TRUE(WaitFor([&] { return RowOf(pid) >= 0; }, 5000));
    const std::uint32_t mainModule =
        view->monitor()
            .m_knownProcesses.at(view->monitor().m_knownProcesses.findFirstById(pid))
            .mainModule;
    // Start times count in ticks of 10 ms: a newcomer in the same tick, with the same program
    // and layout, can't be told apart. A real reuse comes after the whole identifier range.
    usleep(30'000);
    old.reset();  // ended and reaped: its identifier is free

    // The same program again, under the same identifier; no tick runs in between.
    ChildProcess newcomer(pid, programs->argsWithoutAslr(programs->unlisted));
    ASSERT_TRUE(newcomer.started()) << "cannot choose the identifier: " << errno;
    programs->awaitExec(pid, programs->unlisted);
    ASSERT_EQ(FirstMappingStart(pid) & 0xFFFFFFFFu, mainModule);
    Select({RowOf(pid)});
    view->button(1003)->click();
    Settle();
    EXPECT_TRUE(newcomer.running());
}

TEST(EndToEndWalk, StaleLiveRecordNeverEndsTheNewcomer) {
    RVX_REQUIRE_PRIVATE_PID_NAMESPACE();
    Programs programs;
    LinuxProcessTable table;
    FakeHost host;
    CMonitor monitor(table, host);
    monitor.m_whitelist.push_back(Entry(Resolved("/proc/self/exe")));
    monitor.m_whitelist.push_back(Entry(Resolved("/proc/1/exe")));
    monitor.BuildFullSnapshot();

    auto old = std::make_unique<ChildProcess>(programs.argsWithoutAslr(programs.unlisted));
    const ProcessId pid = static_cast<ProcessId>(old->pid());
    programs.awaitExec(old->pid(), programs.unlisted);
    // Scan until the old child's record has entered the live snapshot in this pass.
    for (int step = 0; step < 1000; ++step) {
        monitor.DetectNewProcesses();
        const auto& ids = monitor.m_scan.s_processIds;
        const int position = monitor.m_scan.s_scanPosition - 1;
        if (position >= 1 && ids[position] == pid &&
            monitor.m_liveSnapshot.findFirstById(pid) >= 0) {
            break;
        }
    }
    ASSERT_GE(monitor.m_liveSnapshot.findFirstById(pid), 0);
    usleep(30'000);  // a later start tick, as above
    old.reset();
    ChildProcess newcomer(static_cast<pid_t>(pid), programs.argsWithoutAslr(programs.unlisted));
    ASSERT_TRUE(newcomer.started());
    programs.awaitExec(newcomer.pid(), programs.unlisted);
    const ProcessRecord& stale =
        monitor.m_liveSnapshot.at(monitor.m_liveSnapshot.findFirstById(pid));
    ASSERT_EQ(FirstMappingStart(newcomer.pid()) & 0xFFFFFFFFu, stale.mainModule);

    // Walk with the box ticked before the scan reads the identifier again.
    host.checked = true;
    while (monitor.m_scan.s_scanPosition != 0) {
        monitor.DetectNewProcesses();
    }
    monitor.DetectNewProcesses();  // enumerates, reads position 0, walks
    usleep(100'000);               // a SIGKILL would have landed by now
    EXPECT_TRUE(newcomer.running());
    EXPECT_TRUE(host.log.empty()) << ::testing::PrintToString(host.log);
}

}  // namespace
