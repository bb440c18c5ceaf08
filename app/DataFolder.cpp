#include "app/DataFolder.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

std::string FolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool IsSystemFolder(const std::string& folder) {
    for (const char* system : {"/bin", "/sbin", "/usr/bin", "/usr/sbin", "/usr/local/bin",
                               "/usr/local/sbin", "/usr/games", "/usr/libexec"}) {
        if (folder == system) {
            return true;
        }
    }
    return folder.rfind("/opt/", 0) == 0 || folder.rfind("/snap/", 0) == 0;
}

}  // namespace

DataFolderPlan PlanDataFolder(const DataFolderInputs& inputs) {
    DataFolderPlan plan;
    std::string exeFolder = FolderOf(inputs.executablePath);
    plan.installed = (!inputs.installBinDir.empty() && exeFolder == inputs.installBinDir) ||
                     IsSystemFolder(exeFolder) || access(exeFolder.c_str(), W_OK) != 0;
    if (!plan.installed) {
        plan.folder = exeFolder;
        return plan;
    }
    // Only an absolute $XDG_DATA_HOME counts; anything else falls back to ~/.local/share.
    std::string dataHome = inputs.xdgDataHome;
    if (dataHome.empty() || dataHome[0] != '/') {
        dataHome = inputs.home + "/.local/share";
    }
    plan.folder = dataHome + "/RVX";
    plan.exampleInfoLinks = exeFolder + "/" + inputs.binToData + "/rvx/Infolinks.txt";
    return plan;
}

DataFolderResult PrepareDataFolder(const DataFolderPlan& plan) {
    if (!plan.installed) {
        return DataFolderResult::Ready;
    }
    std::error_code error;
    std::filesystem::create_directories(plan.folder, error);
    if (!std::filesystem::is_directory(plan.folder, error)) {
        return DataFolderResult::CannotCreate;
    }
    std::filesystem::path target = plan.folder + "/Infolinks.txt";
    if (std::filesystem::exists(target, error)) {
        return DataFolderResult::Ready;
    }
    std::filesystem::copy_file(plan.exampleInfoLinks, target, error);
    return error ? DataFolderResult::ExampleNotCopied : DataFolderResult::Ready;
}

std::string ExecutablePath() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

DataFolderInputs CurrentDataFolderInputs() {
    DataFolderInputs inputs;
    inputs.executablePath = ExecutablePath();
#ifdef RVX_INSTALL_BINDIR
    inputs.installBinDir = RVX_INSTALL_BINDIR;
    inputs.binToData = RVX_BIN_TO_DATA;
#endif
    if (const char* value = std::getenv("XDG_DATA_HOME")) {
        inputs.xdgDataHome = value;
    }
    if (const char* value = std::getenv("HOME")) {
        inputs.home = value;
    }
    return inputs;
}
