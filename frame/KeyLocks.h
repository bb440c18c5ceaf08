#pragma once

#include <memory>
#include <optional>

struct KeyLocks {
    bool caps = false;
    bool num = false;
    bool scroll = false;
    bool operator==(const KeyLocks&) const = default;
};

// Where the status bar learns the state of the lock keys.
class KeyLockSource {
public:
    virtual ~KeyLockSource() = default;
    // Nothing when the platform can't tell.
    virtual std::optional<KeyLocks> read() = 0;
};

// The X11 keyboard extension's indicators when the application runs on X11; otherwise a
// source that never knows.
std::unique_ptr<KeyLockSource> MakePlatformKeyLockSource();
