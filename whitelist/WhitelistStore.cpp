/*
 * Decides where the whitelist lives, loads it, saves it, and turns save failures into messages for
 * the user. WhitelistStore keeps the outcome of its last load, and save passes that outcome to
 * SaveWhitelist, which leaves a file that failed its check or could not be read alone. A save
 * writes the new list to a separate file, syncs it and renames it over the whitelist file. Only
 * after that does it copy the old file, still held open, into the backup by the same
 * write-then-rename path.
 */
#include "whitelist/WhitelistStore.h"

#include <array>
#include <utility>

#include "whitelist/WhitelistFormat.h"

namespace {

// Gives the words for the user's message, which are fitted into the sentences of
// WhitelistSaveMessage. None has no words of its own and falls through to the generic text.
std::string_view Reason(FileError error) {
    switch (error) {
        case FileError::None:
            break;
        case FileError::NotFound:
            return "the folder does not exist";
        case FileError::InUse:
            return "the file is in use by another program";
        case FileError::AccessDenied:
            return "access is denied";
        case FileError::ReadOnly:
            return "the folder is on a read-only file system";
        case FileError::NoSpace:
            return "the disk is full";
        case FileError::NotAFile:
            return "a folder or something else that is not a file is in the way";
        case FileError::Io:
            return "the disk reported an error";
    }
    return "an unknown error occurred";
}

// Writes the bytes of `old` (the file being replaced, still open) to whitelist.bup through a
// file of its own, so an existing whitelist.bup is only ever replaced by a complete one.
FileError KeepAsBackup(FileAccess& files, const std::string& folder, OpenedFile& old) {
    const std::string partial = DataFilePath(folder, kWhitelistBackupNewName);
    OpenResult out = files.create(partial);
    if (!out.file) {
        return out.error;
    }
    // Copies from position 0 in 64 KiB chunks until a read returns nothing. The first error stops
    // the loop and is kept.
    FileError error = old.seek(0);
    std::array<char, 65536> chunk;
    while (error == FileError::None) {
        std::size_t got = 0;
        error = old.read(chunk.data(), chunk.size(), got);
        if (error != FileError::None || got == 0) {
            break;
        }
        error = out.file->write(chunk.data(), got);
    }
    // The copy is synced before the close and the rename, so what gets the backup name has already
    // been flushed to the disk.
    if (error == FileError::None) {
        error = out.file->sync();
    }
    // The close is always done, but its error is reported only when nothing failed before it.
    if (const FileError closed = out.file->close(); error == FileError::None) {
        error = closed;
    }
    // Destroyed before the rename so that the partial file is no longer held when it is renamed.
    out.file.reset();
    if (error == FileError::None) {
        error = files.rename(partial, DataFilePath(folder, kWhitelistBackupName));
    }
    // On any failure the partial file is removed. An existing backup is left as it was, because
    // only the rename replaces it.
    if (error != FileError::None) {
        files.remove(partial);
    }
    return error;
}

}  // namespace

// Keeps the trailing slash: "/usr/bin/rvx" gives "/usr/bin/", and a path with no slash gives an
// empty folder.
std::string ExecutableFolder(std::string_view executablePath) {
    const std::size_t slash = executablePath.rfind('/');
    if (slash == std::string_view::npos) {
        return {};
    }
    return std::string(executablePath.substr(0, slash + 1));
}

// With home "/home/u" and an empty or relative XDG_DATA_HOME, the folder is
// "/home/u/.local/share/RVX/"; with XDG_DATA_HOME "/data" it is "/data/RVX/".
std::string ChooseDataFolder(std::string_view executablePath, bool besideExecutable,
                             std::string_view xdgDataHome, std::string_view home) {
    if (besideExecutable) {
        return ExecutableFolder(executablePath);
    }
    // A relative XDG_DATA_HOME is invalid and must be ignored.
    std::string base = xdgDataHome.starts_with('/') ? std::string(xdgDataHome)
                                                    : DataFilePath(home, ".local/share");
    return DataFilePath(base, "RVX/");
}

// Adds a slash only when the folder lacks one: "/a" and "/a/" both give "/a/b" for "b", and an
// empty folder gives the name alone.
std::string DataFilePath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

WhitelistLoadOutcome LoadWhitelist(FileAccess& files, const std::string& folder,
                                   std::vector<ProcessRecord>& whitelist) {
    // A missing file is not an error: it loads as Missing, so a later save may create it.
    OpenResult opened = files.openExisting(DataFilePath(folder, kWhitelistFileName));
    if (!opened.file) {
        if (opened.error == FileError::NotFound) {
            return {WhitelistLoadState::Missing, FileError::None};
        }
        return {WhitelistLoadState::Unreadable, opened.error};
    }
    const WhitelistReadResult result = ReadWhitelistFile(*opened.file, whitelist);
    opened.file->close();  // read only: nothing a failed close could lose
    switch (result) {
        case WhitelistReadResult::Valid:
        case WhitelistReadResult::EmptyFile:
            return {WhitelistLoadState::Loaded, FileError::None};
        case WhitelistReadResult::Mismatch:
        case WhitelistReadResult::Malformed:
            return {WhitelistLoadState::CheckFailed, FileError::None};
        case WhitelistReadResult::ReadFailed:
            break;
    }
    // Half a list read from a failing disk is no list; the file stays for the user to rescue.
    whitelist.clear();
    // ReadWhitelistFile does not pass on the system's own error, so Io stands for any read
    // failure.
    return {WhitelistLoadState::Unreadable, FileError::Io};
}

WhitelistSaveOutcome SaveWhitelist(FileAccess& files, const std::string& folder,
                                   const std::vector<ProcessRecord>& whitelist,
                                   const WhitelistLoadOutcome& loaded) {
    // Only Missing and Loaded may write. After any other load, the file on disk is left untouched.
    switch (loaded.state) {
        case WhitelistLoadState::NotLoaded:
        case WhitelistLoadState::CheckFailed:
            // Nothing this run holds may replace the file: it never saw it, or the user must
            // be able to look at the file that failed.
            return {WhitelistSaveState::Skipped, FileError::None};
        case WhitelistLoadState::Unreadable:
            // The load's error is carried on so that the message can say why the file could not be
            // read.
            return {WhitelistSaveState::KeptUnloaded, loaded.error};
        case WhitelistLoadState::Missing:
        case WhitelistLoadState::Loaded:
            break;
    }

    const std::string target = DataFilePath(folder, kWhitelistFileName);
    // Held until the end: no other RVX reads the old file while it is being replaced, and its
    // bytes stay readable for the backup after the rename.
    OpenResult old = files.openExisting(target);
    // NotFound is accepted here, and means there is no old file to back up. Any other failure,
    // InUse included, stops before anything is written.
    if (!old.file && old.error != FileError::NotFound) {
        return {WhitelistSaveState::Failed, old.error};
    }

    const std::string partial = DataFilePath(folder, kWhitelistNewName);
    OpenResult created = files.create(partial);
    if (!created.file) {
        return {WhitelistSaveState::Failed, created.error};
    }
    // Written, synced and closed in that order. The first error wins, and the close is still done.
    FileError error = WriteWhitelistFile(*created.file, whitelist);
    if (error == FileError::None) {
        error = created.file->sync();
    }
    if (const FileError closed = created.file->close(); error == FileError::None) {
        error = closed;
    }
    // Released before the rename, as in KeepAsBackup.
    created.file.reset();
    if (error == FileError::None) {
        error = files.rename(partial, target);
    }
    // A failure at any step up to the rename leaves the target as it was and removes the partial
    // file.
    if (error != FileError::None) {
        files.remove(partial);
        return {WhitelistSaveState::Failed, error};
    }
    // The new file is in place either way; a failed flush of the folder only leaves the rename
    // exposed to a power cut.
    files.syncFolder(folder);

    // A backup is made only when a file was replaced. A backup failure still reports the save,
    // because the new file is already in place.
    if (old.file) {
        if (const FileError backup = KeepAsBackup(files, folder, *old.file);
            backup != FileError::None) {
            return {WhitelistSaveState::SavedWithoutBackup, backup};
        }
    }
    return {WhitelistSaveState::Saved, FileError::None};
}

// Saved and Skipped give an empty text, which save takes as nothing to tell the user.
std::string WhitelistSaveMessage(const WhitelistSaveOutcome& outcome, const std::string& folder) {
    const std::string target = DataFilePath(folder, kWhitelistFileName);
    std::string text;
    switch (outcome.state) {
        case WhitelistSaveState::Saved:
        case WhitelistSaveState::Skipped:
            return {};
        case WhitelistSaveState::SavedWithoutBackup:
            text = "The whitelist was saved to " + target +
                   ", but the previous whitelist could not be kept as " +
                   DataFilePath(folder, kWhitelistBackupName) + ": ";
            text += Reason(outcome.error);
            text += ".";
            return text;
        case WhitelistSaveState::KeptUnloaded:
            text = "The whitelist could not be saved to " + target +
                   ": that file could not be read when RVX started (";
            text += Reason(outcome.error);
            text += "), so it has been left as it was.";
            return text;
        case WhitelistSaveState::Failed:
            text = "The whitelist could not be saved to " + target + ": ";
            text += Reason(outcome.error);
            text += ". The files there have been left as they were.";
            return text;
    }
    return {};
}

WhitelistStore::WhitelistStore(FileAccess& files, std::string dataFolder)
    : m_files(files), m_folder(std::move(dataFolder)) {}

const WhitelistLoadOutcome& WhitelistStore::load(std::vector<ProcessRecord>& whitelist,
                                                 Prompter& prompter, QuitRequester& quit) {
    // The outcome is kept because save decides from it whether it may write.
    m_loaded = LoadWhitelist(m_files, m_folder, whitelist);
    // A file that failed its check brings a warning and a request to quit; the entries read from
    // it stay in whitelist.
    if (m_loaded.state == WhitelistLoadState::CheckFailed) {
        prompter.warning(std::string(kWhitelistModifiedMessage));
        quit.requestQuit();
    }
    return m_loaded;
}

WhitelistSaveOutcome WhitelistStore::save(const std::vector<ProcessRecord>& whitelist,
                                          Prompter& prompter) {
    const WhitelistSaveOutcome outcome = SaveWhitelist(m_files, m_folder, whitelist, m_loaded);
    // Only failures produce a message, so a normal save shows nothing.
    if (std::string message = WhitelistSaveMessage(outcome, m_folder); !message.empty()) {
        prompter.warning(message);
    }
    return outcome;
}
