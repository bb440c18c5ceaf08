#pragma once

#include <string>

// Where RVX keeps whitelist.txt, whitelist.bup and Infolinks.txt.
//
// Run from its build folder or from any folder a user unpacked it to, beside the executable.
// Installed (the executable in the configured install folder, a system folder, or a folder
// the user can't write), in $XDG_DATA_HOME/RVX (~/.local/share/RVX), where the installed
// example Infolinks.txt is copied on first start.
struct DataFolderPlan {
    std::string folder;
    bool installed = false;
    std::string exampleInfoLinks;  // the installed example; empty when not installed
};

struct DataFolderInputs {
    std::string executablePath;  // the target of /proc/self/exe
    std::string installBinDir;   // the configured install folder of the executable
    std::string binToData;       // the data root relative to it ("../share")
    std::string xdgDataHome;     // may be empty
    std::string home;
};

DataFolderPlan PlanDataFolder(const DataFolderInputs& inputs);

enum class DataFolderResult { Ready, CannotCreate, ExampleNotCopied };

// Creates an installed data folder and copies the example Infolinks.txt into it when there is
// none yet. A folder beside the executable is left as it is.
DataFolderResult PrepareDataFolder(const DataFolderPlan& plan);

// The inputs of this installation: the running executable, the configured folders, the
// environment.
DataFolderInputs CurrentDataFolderInputs();
