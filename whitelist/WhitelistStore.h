#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "monitor/ProcessRecord.h"
#include "monitor/Prompts.h"
#include "whitelist/FileAccess.h"

inline constexpr std::string_view kWhitelistFileName = "whitelist.txt";
inline constexpr std::string_view kWhitelistBackupName = "whitelist.bup";
// Written in full and flushed beside their final names, then renamed over them.
inline constexpr std::string_view kWhitelistNewName = "whitelist.txt.new";
inline constexpr std::string_view kWhitelistBackupNewName = "whitelist.bup.new";

inline constexpr std::string_view kWhitelistModifiedMessage =
    "The whitelist has been illegal modified!";

// The executable's full path cut after its last '/'; empty (the current folder) when it holds
// none.
std::string ExecutableFolder(std::string_view executablePath);

// Where whitelist.txt, whitelist.bup and Infolinks.txt live, ending in '/'. Beside the
// executable when its folder is one the user may write to (a build or an unpacked folder);
// otherwise (installed) $XDG_DATA_HOME/RVX/, or $HOME/.local/share/RVX/ when XDG_DATA_HOME is
// unset, empty or relative.
std::string ChooseDataFolder(std::string_view executablePath, bool besideExecutable,
                             std::string_view xdgDataHome, std::string_view home);

// folder + name; a '/' is put between them when the folder does not end in one. An empty folder
// is the current folder.
std::string DataFilePath(std::string_view folder, std::string_view name);

enum class WhitelistLoadState {
    NotLoaded,    // loading has not run: there is nothing a save could rightly replace
    Missing,      // no whitelist.txt: the whitelist starts empty
    Loaded,       // read and checked, or of length 0
    CheckFailed,  // the file fails its check; the entries read stay
    Unreadable,   // whitelist.txt exists but could not be opened or read; starts empty
};

struct WhitelistLoadOutcome {
    WhitelistLoadState state = WhitelistLoadState::NotLoaded;
    FileError error = FileError::None;  // why, for Unreadable
};

// Opens whitelist.txt in `folder` and reads it into `whitelist`. Tells nobody anything.
WhitelistLoadOutcome LoadWhitelist(FileAccess& files, const std::string& folder,
                                   std::vector<ProcessRecord>& whitelist);

enum class WhitelistSaveState {
    Saved,               // whitelist.txt is the new list, whitelist.bup the previous file
    SavedWithoutBackup,  // whitelist.txt is the new list; whitelist.bup could not be renewed
    Skipped,             // loading never ran, or its file failed the check: nothing touched
    KeptUnloaded,        // whitelist.txt was not loaded at start, so it was left as it was
    Failed,              // nothing was replaced
};

struct WhitelistSaveOutcome {
    WhitelistSaveState state = WhitelistSaveState::Skipped;
    FileError error = FileError::None;  // why, for every state but Saved and Skipped
};

// Writes `whitelist` to whitelist.txt in `folder` so that a complete whitelist.txt (the old or
// the new one) exists at every moment; afterwards whitelist.bup holds the file it replaced.
// `loaded` says what loading found and decides whether the save may replace anything.
WhitelistSaveOutcome SaveWhitelist(FileAccess& files, const std::string& folder,
                                   const std::vector<ProcessRecord>& whitelist,
                                   const WhitelistLoadOutcome& loaded);

// What to tell the user about a save; empty when there is nothing to tell.
std::string WhitelistSaveMessage(const WhitelistSaveOutcome& outcome, const std::string& folder);

// The view's hold on its whitelist file: one per view, created with the data folder.
//
//   first update, step 4:   m_whitelistStore.load(m_whitelist, prompter, quitRequester);
//   destruction, step 1:    m_whitelistStore.save(m_whitelist, prompter);
//
// save() writes only after load() ran and found a file it may replace, so a view whose first
// update never ran leaves the stored whitelist alone.
class WhitelistStore {
public:
    WhitelistStore(FileAccess& files, std::string dataFolder);

    // Reads whitelist.txt into `whitelist`. When the file fails its check: the warning
    // "The whitelist has been illegal modified!", then the quit request; the entries read stay.
    const WhitelistLoadOutcome& load(std::vector<ProcessRecord>& whitelist, Prompter& prompter,
                                     QuitRequester& quit);
    // Saves `whitelist` and tells the user, through `prompter`, of anything that went wrong.
    WhitelistSaveOutcome save(const std::vector<ProcessRecord>& whitelist, Prompter& prompter);

    const WhitelistLoadOutcome& loadOutcome() const { return m_loaded; }
    const std::string& dataFolder() const { return m_folder; }

private:
    FileAccess& m_files;
    std::string m_folder;
    WhitelistLoadOutcome m_loaded;
};
