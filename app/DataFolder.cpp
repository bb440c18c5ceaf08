/*
 * Decides where the data files live and makes that folder ready. CurrentDataFolderInputs gathers
 * the executable path, build settings and environment. PlanDataFolder turns these into a plan, and
 * PrepareDataFolder acts on that plan. Only an installed plan creates anything on disk.
 */
#include "app/DataFolder.h"

#include "platform/LinuxFileAccess.h"
#include "whitelist/WhitelistStore.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

// The executable's folder without its trailing '/' ("." for none, "/" for the root).
std::string FolderOf(const std::string& path) {
    // An empty result means the path had no folder, so the current folder is used.
    std::string folder = ExecutableFolder(path);
    if (folder.empty()) {
        return ".";
    }
    // Keeps the root as "/" rather than emptying it.
    if (folder.size() > 1) {
        folder.pop_back();
    }
    return folder;
}

bool IsSystemFolder(const std::string& folder) {
    for (const char* system : {"/bin", "/sbin", "/usr/bin", "/usr/sbin", "/usr/local/bin",
                               "/usr/local/sbin", "/usr/games", "/usr/libexec"}) {
        if (folder == system) {
            return true;
        }
    }
    // Prefix test: "/opt/rvx/bin" matches, while "/opt" itself does not.
    return folder.rfind("/opt/", 0) == 0 || folder.rfind("/snap/", 0) == 0;
}

}  // namespace

DataFolderPlan PlanDataFolder(const DataFolderInputs& inputs) {
    DataFolderPlan plan;
    std::string exeFolder = FolderOf(inputs.executablePath);
    // Any one test is enough. A writable build folder such as "/home/u/rvx/build" fails all three,
    // so the data stays beside the executable.
    plan.installed = (!inputs.installBinDir.empty() && exeFolder == inputs.installBinDir) ||
                     IsSystemFolder(exeFolder) || access(exeFolder.c_str(), W_OK) != 0;
    if (!plan.installed) {
        plan.folder = exeFolder;
        return plan;
    }
    plan.folder = ChooseDataFolder(inputs.executablePath, false, inputs.xdgDataHome, inputs.home);
    plan.folder.pop_back();  // "…/RVX/" as a folder name
    // With exeFolder "/usr/bin" and binToData "../share", this gives
    // "/usr/bin/../share/rvx/Infolinks.txt".
    plan.exampleInfoLinks = exeFolder + "/" + inputs.binToData + "/rvx/Infolinks.txt";
    return plan;
}

DataFolderResult PrepareDataFolder(const DataFolderPlan& plan) {
    if (!plan.installed) {
        return DataFolderResult::Ready;
    }
    std::error_code error;
    // The error_code overloads do not throw; a folder that already exists passes the is_directory
    // check.
    std::filesystem::create_directories(plan.folder, error);
    if (!std::filesystem::is_directory(plan.folder, error)) {
        return DataFolderResult::CannotCreate;
    }
    std::filesystem::path target = plan.folder + "/Infolinks.txt";
    // An existing Infolinks.txt is never overwritten, so the user's own edits survive.
    if (std::filesystem::exists(target, error)) {
        return DataFolderResult::Ready;
    }
    std::filesystem::copy_file(plan.exampleInfoLinks, target, error);
    // The folder itself is usable at this point; only the example is missing.
    return error ? DataFolderResult::ExampleNotCopied : DataFolderResult::Ready;
}

DataFolderInputs CurrentDataFolderInputs() {
    DataFolderInputs inputs;
    inputs.executablePath = RunningExecutablePath();
#ifdef RVX_INSTALL_BINDIR
    inputs.installBinDir = RVX_INSTALL_BINDIR;
    inputs.binToData = RVX_BIN_TO_DATA;
#endif
    // An unset variable leaves its field empty.
    if (const char* value = std::getenv("XDG_DATA_HOME")) {
        inputs.xdgDataHome = value;
    }
    if (const char* value = std::getenv("HOME")) {
        inputs.home = value;
    }
    return inputs;
}
