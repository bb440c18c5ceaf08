// Started for a client: no window, one object on the session bus. These run under
// dbus-run-session, which gives each case a bus of its own.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QThread>
#include <cstdlib>
#include <filesystem>

#include "app/AutomationServer.h"
#include "tests/app/AppFixture.h"

namespace {

// Needs both a non-empty address in the environment and a live connection, so an address that is
// set but unreachable still fails.
bool HaveSessionBus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return address && *address && QDBusConnection::sessionBus().isConnected();
}

// A macro rather than a function, because GTEST_SKIP returns from the test body that uses it.
#define REQUIRE_SESSION_BUS()                                                         \
    if (!HaveSessionBus()) {                                                          \
        GTEST_SKIP() << "no D-Bus session bus: run this test under dbus-run-session"; \
    }

// Asks the bus daemon whether any connection owns the automation service name.
bool ServiceRegistered() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QString::fromLatin1(kAutomationService));
}

// Builds a new proxy on each call. The blocking call yields the bool reply, or an error reply when
// no one owns the name.
QDBusReply<bool> CallCreateDocument() {
    QDBusInterface client(QString::fromLatin1(kAutomationService),
                          QString::fromLatin1(kAutomationPath),
                          QString::fromLatin1(kAutomationInterface));
    return client.call(QStringLiteral("CreateDocument"));
}

// Counts only shown top-level widgets, so a hidden frame or dialog adds nothing.
int VisibleWindows() {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        count += widget->isVisible() ? 1 : 0;
    }
    return count;
}

}  // namespace

TEST_F(AppTest, AutomationSwitchStartsWithoutAWindowAndAClientCreatesTheDocument) {
    REQUIRE_SESSION_BUS();
    CRVXApp& app = MakeApp();
    ASSERT_TRUE(app.InitInstance({"-Automation"}));
    EXPECT_EQ(VisibleWindows(), 0);
    EXPECT_EQ(app.mainFrame(), nullptr);
    EXPECT_EQ(LiveViews(), 0);
    EXPECT_TRUE(ServiceRegistered());
    EXPECT_TRUE(m_prompter.warnings.empty());

    // The client's call must create and show the window, after which the server gives up its bus
    // name.
    QDBusReply<bool> reply = CallCreateDocument();
    ASSERT_TRUE(reply.isValid()) << reply.error().message().toStdString();
    EXPECT_TRUE(reply.value());
    ASSERT_NE(app.mainFrame(), nullptr);
    EXPECT_TRUE(app.mainFrame()->isVisible());
    EXPECT_EQ(app.mainFrame()->windowTitle(), QStringLiteral("Velun RVX V1.01"));
    EXPECT_TRUE(app.view()->initialUpdateDone());
    // One client per instance: the name is free for the next instance.
    EXPECT_FALSE(ServiceRegistered());
    // Called on the server object directly rather than over the bus, since the name is already
    // gone.
    EXPECT_FALSE(app.automationServer()->CreateDocument());
}

TEST_F(AppTest, EmbeddingSwitchInAnyCaseOffersTheObject) {
    REQUIRE_SESSION_BUS();
    CRVXApp& app = MakeApp();
    ASSERT_TRUE(app.InitInstance({"/EMBEDDING"}));
    EXPECT_EQ(VisibleWindows(), 0);
    EXPECT_TRUE(ServiceRegistered());
}

TEST_F(AppTest, OrdinaryStartLeavesTheBusAlone) {
    REQUIRE_SESSION_BUS();
    CRVXApp& app = MakeApp();
    ASSERT_TRUE(app.InitInstance({}));
    EXPECT_FALSE(ServiceRegistered());
}

// The real program, as a client's request would start it.
TEST(AutomationProgram, WaitsOnTheBusThenMakesItsWindowAndEndsOnSigterm) {
    REQUIRE_SESSION_BUS();
    IsolatedEnvironment env;
    TempDir folder;
    std::string program = folder.file("rvx");
    // The program runs as a copy in a temporary folder, not from the build tree.
    std::filesystem::copy_file(RVX_PROGRAM, program);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // execl returns only on failure. _exit(127) then ends the forked child without running the
        // test's destructors or gtest's handlers.
        execl(program.c_str(), program.c_str(), "-Automation", static_cast<char*>(nullptr));
        _exit(127);
    }
    QElapsedTimer waited;
    waited.start();
    // Polls every 20 ms for up to 20 s while the child starts and claims the name.
    while (!ServiceRegistered() && waited.elapsed() < 20000) {
        QThread::msleep(20);
    }
    ASSERT_TRUE(ServiceRegistered());
    QDBusReply<bool> reply = CallCreateDocument();
    EXPECT_TRUE(reply.isValid() && reply.value()) << reply.error().message().toStdString();
    EXPECT_FALSE(ServiceRegistered());

    // SIGTERM must lead to an ordinary exit with status 0, not death by the signal; WIFEXITED is
    // what tells the two apart.
    ASSERT_EQ(kill(child, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The window closed the ordinary way: the workspace was saved.
    EXPECT_TRUE(OpenProfile()->contains(QStringLiteral("Workspace/MainFrame/State")));
}
