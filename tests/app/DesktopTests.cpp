// Desktop integration: the launcher and the AppStream data validate, and `cmake --install`
// puts program, launcher, icons, metadata, service file and example where desktops look.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QImage>
#include <QString>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"

namespace {

struct CommandRun {
    int status = -1;
    std::string output;
};

// Runs command through the shell with stderr merged into the captured output. status holds the
// exit code, or -1 when the pipe cannot open or the shell did not exit normally.
CommandRun Shell(const std::string& command) {
    CommandRun run;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        return run;
    }
    char buffer[4096];
    std::size_t n;
    // Reads until end of file before pclose collects the exit status.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        run.output.append(buffer, n);
    }
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// command -v exits with 0 only when the shell finds the tool.
bool Have(const char* tool) {
    return Shell(std::string("command -v ") + tool).status == 0;
}

// Single quotes keep paths with spaces as one shell word.
std::string Quote(const std::string& path) {
    return "'" + path + "'";
}

const std::string kSource = RVX_SOURCE_DIR;
const std::string kBinary = RVX_BINARY_DIR;

}  // namespace

TEST(Desktop, LauncherAndMetadataValidate) {
    // Skipped rather than failed when either validator is absent.
    if (!Have("desktop-file-validate") || !Have("appstreamcli")) {
        GTEST_SKIP()
            << "desktop-file-validate or appstreamcli missing (desktop-file-utils, appstream)";
    }
    CommandRun desktop =
        Shell("desktop-file-validate " + Quote(kSource + "/res/org.velun.RVX.desktop"));
    EXPECT_EQ(desktop.status, 0) << desktop.output;
    EXPECT_TRUE(desktop.output.empty()) << desktop.output;  // not even a hint
    CommandRun metainfo = Shell("appstreamcli validate --no-net " +
                                Quote(kSource + "/res/org.velun.RVX.metainfo.xml"));
    EXPECT_EQ(metainfo.status, 0) << metainfo.output;
}

TEST(Desktop, InstallPutsEverythingWhereDesktopsLook) {
    TempDir prefix;
    // Installs into a temporary prefix, so the install touches nothing outside it.
    CommandRun install = Shell(Quote(CMAKE_COMMAND) + " --install " + Quote(kBinary) +
                               " --prefix " + Quote(prefix.path()));
    ASSERT_EQ(install.status, 0) << install.output;
    const char* expected[] = {
        "bin/rvx",
        "share/applications/org.velun.RVX.desktop",
        "share/metainfo/org.velun.RVX.metainfo.xml",
        "share/icons/hicolor/scalable/apps/org.velun.RVX.svg",
        "share/dbus-1/services/org.velun.RVX.service",
        "share/rvx/Infolinks.txt",
    };
    for (const char* file : expected) {
        EXPECT_TRUE(std::filesystem::is_regular_file(prefix.file(file))) << file;
    }
    // Each PNG must load with exactly size by size pixels. A missing file loads as a null image,
    // whose size fails the comparison.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        std::string png = prefix.file("share/icons/hicolor/" + std::to_string(size) + "x" +
                                      std::to_string(size) + "/apps/org.velun.RVX.png");
        QImage image(QString::fromStdString(png));
        EXPECT_EQ(image.size(), QSize(size, size)) << png;
    }
    // The service file must name the bus service and start the installed program with -Automation.
    std::string service = ReadWholeFile(prefix.file("share/dbus-1/services/org.velun.RVX.service"));
    EXPECT_NE(service.find("Name=org.velun.RVX\n"), std::string::npos) << service;
    EXPECT_NE(service.find("/rvx -Automation"), std::string::npos) << service;
    // The installed launcher and metadata are validated again only when both tools exist;
    // otherwise this part is passed over without a skip.
    if (Have("desktop-file-validate") && Have("appstreamcli")) {
        CommandRun desktop = Shell("desktop-file-validate " +
                                   Quote(prefix.file("share/applications/org.velun.RVX.desktop")));
        EXPECT_EQ(desktop.status, 0) << desktop.output;
        CommandRun metainfo =
            Shell("appstreamcli validate --no-net " +
                  Quote(prefix.file("share/metainfo/org.velun.RVX.metainfo.xml")));
        EXPECT_EQ(metainfo.status, 0) << metainfo.output;
    }
}
