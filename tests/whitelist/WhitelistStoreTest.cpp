/*
 * Tests WhitelistStore and the free functions LoadWhitelist and SaveWhitelist against a real
 * temporary folder through LinuxFileAccess. Most tests seed whitelist.txt and its backup, load,
 * then save, because what a save does depends on the state its load reported: Missing, Loaded,
 * CheckFailed or Unreadable. Each test then checks the bytes on disk, the backup, the warnings the
 * prompter recorded, the quit requests, and that no staging files were left. Other processes are
 * imitated with a real flock and a private read-only bind mount. Failing file calls are injected
 * through FaultyFileAccess.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/LinuxFileAccess.h"
#include "tests/support/TempDir.h"
#include "tests/whitelist/WhitelistTestSupport.h"
#include "whitelist/WhitelistFormat.h"
#include "whitelist/WhitelistStore.h"

namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Another holder of the file's exclusive lock, as a second RVX would be.
class LockHolder {
public:
    // Opens the file read-only and takes a non-blocking exclusive flock. It throws if either step
    // fails, so a test never goes on without the lock actually held.
    explicit LockHolder(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY)) {
        if (m_fd < 0 || ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            throw std::runtime_error("cannot lock " + path);
        }
    }
    // Closing the descriptor drops the flock, so the lock lasts exactly as long as this object's
    // scope.
    ~LockHolder() { ::close(m_fd); }

private:
    int m_fd;
};

class WhitelistStoreTest : public ::testing::Test {
protected:
    // Ends in a slash, the form ExecutableFolder and ChooseDataFolder return, so the paths in
    // warnings read as this folder followed by the file name.
    std::string folder() const { return m_dir.path() + "/"; }
    std::string path(std::string_view name) const { return DataFilePath(folder(), name); }
    std::string txt() const { return path(kWhitelistFileName); }
    std::string bup() const { return path(kWhitelistBackupName); }

    // What a save may leave behind besides the two files.
    void expectNoLeftovers() const {
        EXPECT_FALSE(fs::exists(path(kWhitelistNewName)));
        EXPECT_FALSE(fs::exists(path(kWhitelistBackupNewName)));
    }

    // Loaded lists are compared with StoredPart(oldList()), not oldList(), because a load does not
    // bring back the run-time fields that StoredPart zeroes.
    std::vector<ProcessRecord> oldList() const {
        return {SampleRecord(1, "/usr/bin/old", "/usr/bin/old"),
                SampleRecord(2, "/usr/bin/\xC3\xBC", "/usr/bin/\xC3\xBC")};
    }
    std::vector<ProcessRecord> newList() const {
        return {SampleRecord(3, "/usr/bin/new", "/usr/bin/new")};
    }

    IsolatedEnvironment m_env;
    TempDir m_dir;
    LinuxFileAccess m_files;
    RecordingPrompter m_prompter;
    RecordingQuit m_quit;
    // Filled by load and written by save, so one test can carry the same list from the first call
    // into the second.
    std::vector<ProcessRecord> m_whitelist;
};

// A Missing load leaves the list empty. The first save then writes the file and makes no backup,
// because there was no earlier file to keep.
TEST_F(WhitelistStoreTest, WithoutFileStartsEmptyAndSaveCreatesIt) {
    WhitelistStore store(m_files, folder());
    EXPECT_EQ(store.load(m_whitelist, m_prompter, m_quit).state, WhitelistLoadState::Missing);
    EXPECT_TRUE(m_whitelist.empty());

    m_whitelist = newList();
    EXPECT_EQ(store.save(m_whitelist, m_prompter).state, WhitelistSaveState::Saved);
    EXPECT_EQ(ReadWholeFile(txt()), EncodeWhitelist(newList()));
    EXPECT_FALSE(fs::exists(bup()));
    EXPECT_TRUE(m_prompter.warnings.empty());
    EXPECT_EQ(m_quit.requests, 0);
    expectNoLeftovers();
}

// Only one backup generation is kept: the old backup's text is replaced by the previous
// whitelist.txt, not added to.
TEST_F(WhitelistStoreTest, SaveReplacesTheFileAndKeepsThePreviousAsBackup) {
    WriteWholeFile(txt(), EncodeWhitelist(oldList()));
    WriteWholeFile(bup(), "an older backup");
    WhitelistStore store(m_files, folder());
    EXPECT_EQ(store.load(m_whitelist, m_prompter, m_quit).state, WhitelistLoadState::Loaded);
    EXPECT_EQ(m_whitelist, StoredPart(oldList()));

    m_whitelist.push_back(newList()[0]);
    EXPECT_EQ(store.save(m_whitelist, m_prompter).state, WhitelistSaveState::Saved);
    EXPECT_EQ(ReadWholeFile(txt()), EncodeWhitelist(m_whitelist));
    EXPECT_EQ(ReadWholeFile(bup()), EncodeWhitelist(oldList()));
    EXPECT_TRUE(m_prompter.warnings.empty());
    expectNoLeftovers();
}

// A zero-length file loads as an empty list without a failed check. Saving that list writes 12
// bytes, the size of the negative-count corpus entry: four count bytes plus two 32-bit check
// words. The empty previous file still becomes a zero-length backup.
TEST_F(WhitelistStoreTest, LengthZeroLoadsEmptyAndIsSavedAsTwelveBytes) {
    WriteWholeFile(txt(), "");
    WhitelistStore store(m_files, folder());
    EXPECT_EQ(store.load(m_whitelist, m_prompter, m_quit).state, WhitelistLoadState::Loaded);
    EXPECT_TRUE(m_whitelist.empty());
    EXPECT_TRUE(m_prompter.warnings.empty());

    EXPECT_EQ(store.save(m_whitelist, m_prompter).state, WhitelistSaveState::Saved);
    EXPECT_EQ(ReadWholeFile(txt()).size(), 12u);
    EXPECT_TRUE(fs::is_regular_file(bup()));
    EXPECT_EQ(fs::file_size(bup()), 0u);
}

// Each case holds the corrupt bytes and how many entries the load has already added when the check
// fails. Flipping bit 0x40 in the last byte breaks only the trailing check word, so both entries
// were read. Cutting 20 bytes off the end stops the load inside the second entry, so one was read.
TEST_F(WhitelistStoreTest, FailedCheckWarnsThenQuitsAndNothingIsSaved) {
    const std::string good = EncodeWhitelist(oldList());
    std::string changedWord = good;
    changedWord[good.size() - 1] ^= 0x40;
    const struct {
        const char* name;
        std::string bytes;
        std::size_t entriesKept;
    } cases[] = {
        {"changed check word", changedWord, 2},
        {"cut in the second entry", good.substr(0, good.size() - 20), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteWholeFile(txt(), c.bytes);
        WriteWholeFile(bup(), "backup");
        RecordingPrompter prompter;
        RecordingQuit quit;
        int quitsBeforeWarning = -1;
        // Records the quit count at the moment the warning is shown, so the expected 0 proves the
        // warning comes before the quit request.
        prompter.onWarning = [&] { quitsBeforeWarning = quit.requests; };
        std::vector<ProcessRecord> whitelist;
        WhitelistStore store(m_files, folder());

        EXPECT_EQ(store.load(whitelist, prompter, quit).state, WhitelistLoadState::CheckFailed);
        EXPECT_EQ(prompter.warnings,
                  std::vector<std::string>{"The whitelist has been illegal modified!"});
        EXPECT_EQ(quitsBeforeWarning, 0);
        EXPECT_EQ(quit.requests, 1);
        EXPECT_EQ(whitelist.size(), c.entriesKept);

        // Should the view be destroyed after all, the file that failed stays for the user.
        whitelist = newList();
        EXPECT_EQ(store.save(whitelist, prompter).state, WhitelistSaveState::Skipped);
        EXPECT_EQ(ReadWholeFile(txt()), c.bytes);
        EXPECT_EQ(ReadWholeFile(bup()), "backup");
        EXPECT_EQ(prompter.warnings.size(), 1u);
    }
}

// An empty list saved on a store that never loaded returns Skipped. It neither rewrites
// whitelist.txt nor creates a backup.
TEST_F(WhitelistStoreTest, ViewWhoseFirstUpdateNeverRanSavesNothing) {
    WriteWholeFile(txt(), EncodeWhitelist(oldList()));
    WhitelistStore store(m_files, folder());
    EXPECT_EQ(store.save({}, m_prompter).state, WhitelistSaveState::Skipped);
    EXPECT_EQ(ReadWholeFile(txt()), EncodeWhitelist(oldList()));
    EXPECT_FALSE(fs::exists(bup()));
    EXPECT_TRUE(m_prompter.warnings.empty());
}

// A whitelist.txt that could not be read at the start is not replaced by a list that never saw
// it; the user learns why at the end.
TEST_F(WhitelistStoreTest, FileNotReadAtStartIsLeftAndTheUserToldWhy) {
    // The lock is released at the end of the block, before the save. The save is therefore refused
    // because of the Unreadable load state, not because of a lock. The reason is only told to the
    // user at save time, with the path and the InUse wording.
    WriteWholeFile(txt(), EncodeWhitelist(oldList()));
    WhitelistStore store(m_files, folder());
    {
        LockHolder otherRvx(txt());
        const WhitelistLoadOutcome& loaded = store.load(m_whitelist, m_prompter, m_quit);
        EXPECT_EQ(loaded.state, WhitelistLoadState::Unreadable);
        EXPECT_EQ(loaded.error, FileError::InUse);
    }
    EXPECT_TRUE(m_whitelist.empty());
    EXPECT_TRUE(m_prompter.warnings.empty());

    m_whitelist = newList();
    const WhitelistSaveOutcome saved = store.save(m_whitelist, m_prompter);
    EXPECT_EQ(saved.state, WhitelistSaveState::KeptUnloaded);
    ASSERT_EQ(m_prompter.warnings.size(), 1u);
    EXPECT_TRUE(Contains(m_prompter.warnings[0], txt())) << m_prompter.warnings[0];
    EXPECT_TRUE(Contains(m_prompter.warnings[0], "in use by another program"));
    EXPECT_EQ(ReadWholeFile(txt()), EncodeWhitelist(oldList()));
    EXPECT_FALSE(fs::exists(bup()));
}

// A directory at the file's path loads as Unreadable with NotAFile. The later save leaves the
// directory in place.
TEST_F(WhitelistStoreTest, FolderInPlaceOfTheFileIsNotReadable) {
    fs::create_directory(txt());
    WhitelistStore store(m_files, folder());
    const WhitelistLoadOutcome& loaded = store.load(m_whitelist, m_prompter, m_quit);
    EXPECT_EQ(loaded.state, WhitelistLoadState::Unreadable);
    EXPECT_EQ(loaded.error, FileError::NotAFile);
    EXPECT_EQ(store.save(newList(), m_prompter).state, WhitelistSaveState::KeptUnloaded);
    EXPECT_TRUE(fs::is_directory(txt()));
}

// The lock is taken after the load, so only the save meets it. The save reports Failed with InUse,
// and the old file, its backup and the staging names all stay as they were.
TEST_F(WhitelistStoreTest, FileLockedAtSaveIsLeftAndTheUserTold) {
    WriteWholeFile(txt(), EncodeWhitelist(oldList()));
    WriteWholeFile(bup(), "backup");
    WhitelistStore store(m_files, folder());
    store.load(m_whitelist, m_prompter, m_quit);

    LockHolder otherRvx(txt());
    const WhitelistSaveOutcome saved = store.save(newList(), m_prompter);
    EXPECT_EQ(saved.state, WhitelistSaveState::Failed);
    EXPECT_EQ(saved.error, FileError::InUse);
    ASSERT_EQ(m_prompter.warnings.size(), 1u);
    EXPECT_TRUE(Contains(m_prompter.warnings[0], "could not be saved to " + txt()))
        << m_prompter.warnings[0];
    EXPECT_EQ(ReadWholeFile(txt()), EncodeWhitelist(oldList()));
    EXPECT_EQ(ReadWholeFile(bup()), "backup");
    expectNoLeftovers();
}

// The backup path is a non-empty directory. whitelist.txt is still replaced, but the outcome is
// SavedWithoutBackup with NotAFile and a warning naming the backup path. The directory itself
// survives.
TEST_F(WhitelistStoreTest, FolderInPlaceOfTheBackupStillSavesAndTellsTheUser) {
    WriteWholeFile(txt(), EncodeWhitelist(oldList()));
    fs::create_directory(bup());
    WriteWholeFile(bup() + "/inside", "x");
    WhitelistStore store(m_files, folder());
    store.load(m_whitelist, m_prompter, m_quit);

    const WhitelistSaveOutcome saved = store.save(newList(), m_prompter);
    EXPECT_EQ(saved.state, WhitelistSaveState::SavedWithoutBackup);
    EXPECT_EQ(saved.error, FileError::NotAFile);
    EXPECT_EQ(ReadWholeFile(txt()), EncodeWhitelist(newList()));
    ASSERT_EQ(m_prompter.warnings.size(), 1u);
    EXPECT_TRUE(Contains(m_prompter.warnings[0], bup())) << m_prompter.warnings[0];
    EXPECT_TRUE(fs::is_directory(bup()));
    expectNoLeftovers();
}

// The store's folder does not exist. The save fails with NotFound, and the warning carries the
// full path, the folder plus whitelist.txt.
TEST_F(WhitelistStoreTest, MissingFolderFailsTheSaveWithItsPath) {
    const std::string gone = folder() + "gone/";
    WhitelistStore store(m_files, gone);
    store.load(m_whitelist, m_prompter, m_quit);
    const WhitelistSaveOutcome saved = store.save(newList(), m_prompter);
    EXPECT_EQ(saved.state, WhitelistSaveState::Failed);
    EXPECT_EQ(saved.error, FileError::NotFound);
    ASSERT_EQ(m_prompter.warnings.size(), 1u);
    EXPECT_TRUE(Contains(m_prompter.warnings[0], gone + "whitelist.txt"));
}

// This test process's own mount namespace, with a folder bound read-only onto itself.
class ReadOnlyMount {
public:
    // Needs the right to create a mount namespace. Every failure is recorded instead of thrown, so
    // the test can skip. The unshare cannot be undone, so the whole test process keeps its own
    // namespace after this object is gone.
    explicit ReadOnlyMount(const std::string& folder) : m_folder(folder) {
        if (::unshare(CLONE_NEWNS) != 0) {
            m_failure = std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
            return;
        }
        // Private first, so the bind mount never shows outside this process.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            m_failure = std::string("mount: ") + std::strerror(errno);
            return;
        }
        // Set before the read-only remount, so the destructor still detaches the bind mount if
        // that remount fails.
        m_mounted = true;
        // The read-only flag of a bind mount only takes effect through this separate MS_REMOUNT |
        // MS_BIND step. It is not applied by the first MS_BIND.
        if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
            0) {
            m_failure = std::string("remount read-only: ") + std::strerror(errno);
        }
    }
    ~ReadOnlyMount() {
        if (m_mounted) {
            ::umount2(m_folder.c_str(), MNT_DETACH);
        }
    }
    const std::string& failure() const { return m_failure; }

private:
    std::string m_folder;
    std::string m_failure;
    bool m_mounted = false;
};

// Reading still works on the read-only folder. The save fails with ReadOnly before any backup or
// staging file can appear.
TEST_F(WhitelistStoreTest, ReadOnlyFolderLoadsButTheSaveFailsAndTells) {
    WriteWholeFile(txt(), EncodeWhitelist(oldList()));
    ReadOnlyMount readOnly(m_dir.path());
    if (!readOnly.failure().empty()) {
        GTEST_SKIP() << "no private read-only mount here: " << readOnly.failure();
    }
    WhitelistStore store(m_files, folder());
    EXPECT_EQ(store.load(m_whitelist, m_prompter, m_quit).state, WhitelistLoadState::Loaded);
    EXPECT_EQ(m_whitelist, StoredPart(oldList()));

    const WhitelistSaveOutcome saved = store.save(newList(), m_prompter);
    EXPECT_EQ(saved.state, WhitelistSaveState::Failed);
    EXPECT_EQ(saved.error, FileError::ReadOnly);
    ASSERT_EQ(m_prompter.warnings.size(), 1u);
    EXPECT_TRUE(Contains(m_prompter.warnings[0], "could not be saved to " + txt()))
        << m_prompter.warnings[0];
    EXPECT_EQ(ReadWholeFile(txt()), EncodeWhitelist(oldList()));
    EXPECT_FALSE(fs::exists(bup()));
    expectNoLeftovers();
}

// Whatever step of the save fails, a complete whitelist.txt (the old or the new) is there
// afterwards, and the user is told unless only the folder's flush failed.
TEST_F(WhitelistStoreTest, SaveInterruptedAtEveryStepKeepsACompleteFile) {
    // failAt picks the index of the save's file call that fails, counting from 0. The inner loop
    // raises it until a run finishes with nothing failed, which means every call of the save has
    // failed once. steps then holds that call count.
    for (bool oldFileExists : {true, false}) {
        SCOPED_TRACE(oldFileExists ? "replacing a file" : "first file");
        long steps = 0;
        for (long failAt = 0;; ++failAt) {
            SCOPED_TRACE("failing call " + std::to_string(failAt));
            // The folder is rebuilt on each try, so a partial write from the try before cannot
            // change what this one sees.
            fs::remove_all(m_dir.path());
            fs::create_directory(m_dir.path());
            if (oldFileExists) {
                WriteWholeFile(txt(), EncodeWhitelist(oldList()));
                WriteWholeFile(bup(), "backup");
            }
            std::vector<ProcessRecord> whitelist;
            // The load goes through the real m_files, so only the save's calls are counted and can
            // be made to fail.
            const WhitelistLoadOutcome loaded = LoadWhitelist(m_files, folder(), whitelist);
            FaultyFileAccess faulty(m_files);
            faulty.plan().failAt = failAt;
            // A write chosen to fail first writes up to 100 bytes, leaving a partial staging file
            // that the save must clean up.
            faulty.plan().bytesBeforeFailure = 100;

            const WhitelistSaveOutcome saved = SaveWhitelist(faulty, folder(), newList(), loaded);
            const std::string& failed = faulty.plan().failedOperation;
            if (failed.empty()) {
                EXPECT_EQ(saved.state, WhitelistSaveState::Saved);
                steps = failAt;
                break;
            }
            SCOPED_TRACE("failed: " + failed);
            const std::string now = ReadWholeFile(txt());
            if (saved.state == WhitelistSaveState::Failed) {
                // On Failed, the starting state must be exactly what is there: the old file and
                // its backup, or with no old file no whitelist.txt at all.
                EXPECT_EQ(now, oldFileExists ? EncodeWhitelist(oldList()) : "");
                EXPECT_EQ(fs::exists(txt()), oldFileExists);
                EXPECT_EQ(ReadWholeFile(bup()), oldFileExists ? "backup" : "");
            } else {
                EXPECT_EQ(now, EncodeWhitelist(newList()));
            }
            const bool told = !WhitelistSaveMessage(saved, folder()).empty();
            EXPECT_EQ(told, failed != "syncFolder") << static_cast<int>(saved.state);
            expectNoLeftovers();
        }
        // The run without a failure came only after every step had failed once.
        EXPECT_GE(steps, oldFileExists ? 12 : 6);
    }
}

// For every cut point from 0 up to one byte short of the new encoding, the write stops there and
// reports NoSpace. The old whitelist.txt must survive each time, and the partial staging file must
// be gone. The folder is not rebuilt, so every try also runs after the tries before it.
TEST_F(WhitelistStoreTest, WriteCutAfterAnyNumberOfBytesKeepsTheOldFile) {
    WriteWholeFile(txt(), EncodeWhitelist(oldList()));
    std::vector<ProcessRecord> whitelist;
    const WhitelistLoadOutcome loaded = LoadWhitelist(m_files, folder(), whitelist);
    const std::size_t size = EncodeWhitelist(newList()).size();
    for (std::size_t written = 0; written < size; ++written) {
        FaultyFileAccess faulty(m_files);
        faulty.plan().failFirst = "write";
        faulty.plan().bytesBeforeFailure = written;
        const WhitelistSaveOutcome saved = SaveWhitelist(faulty, folder(), newList(), loaded);
        ASSERT_EQ(saved.state, WhitelistSaveState::Failed) << written;
        EXPECT_EQ(saved.error, FileError::NoSpace);
        ASSERT_EQ(ReadWholeFile(txt()), EncodeWhitelist(oldList())) << written;
        ASSERT_FALSE(fs::exists(path(kWhitelistNewName))) << written;
    }
    // WhitelistSaveMessage turns a NoSpace failure into text that says the disk is full.
    EXPECT_TRUE(
        Contains(WhitelistSaveMessage({WhitelistSaveState::Failed, FileError::NoSpace}, folder()),
                 "the disk is full"));
}

// Everything up to and including the last '/' is kept, and a name without a slash gives an empty
// folder. A backslash is not taken as a separator.
TEST(WhitelistFolders, ExecutableFolderIsCutAfterTheLastSlash) {
    EXPECT_EQ(ExecutableFolder("/usr/local/bin/rvx"), "/usr/local/bin/");
    EXPECT_EQ(ExecutableFolder("/rvx"), "/");
    EXPECT_EQ(ExecutableFolder("rvx"), "");
    EXPECT_EQ(ExecutableFolder("/a b/c\\d/rvx"), "/a b/c\\d/");
}

// With beside set, the executable's own folder is chosen. Otherwise the result is the XDG data
// home plus RVX/, with "/data/" giving "/data/RVX/" and no doubled slash. An empty or relative XDG
// value falls back to the home folder plus /.local/share/RVX/. DataFilePath adds a '/' only when
// the folder is non-empty.
TEST(WhitelistFolders, DataFolderBesideTheExecutableOrUnderXdgDataHome) {
    const struct {
        bool beside;
        const char* xdg;
        const char* expected;
    } cases[] = {
        {true, "/data", "/opt/rvx/"},
        {false, "/data", "/data/RVX/"},
        {false, "/data/", "/data/RVX/"},
        {false, "", "/home/u/.local/share/RVX/"},
        {false, "relative/ignored", "/home/u/.local/share/RVX/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChooseDataFolder("/opt/rvx/rvx", c.beside, c.xdg, "/home/u"), c.expected)
            << c.xdg;
    }
    EXPECT_EQ(DataFilePath("", "whitelist.txt"), "whitelist.txt");
    EXPECT_EQ(DataFilePath("/d", "whitelist.txt"), "/d/whitelist.txt");
}

// Checks the path RunningExecutablePath reports against the canonical /proc/self/exe, and that it
// names this test binary.
TEST(WhitelistFolders, RunningExecutableIsThisTest) {
    const std::string self = RunningExecutablePath();
    EXPECT_TRUE(self.ends_with("/rvx_whitelist_tests")) << self;
    EXPECT_EQ(fs::path(self), fs::canonical("/proc/self/exe"));
}

}  // namespace
