#pragma once

#include <juce_core/juce_core.h>

// A lock between processes of this user only: flock on a file in the user's private runtime
// folder (or, without one, the user's cache folder). No other user can create, hold or spoil
// it. The lock goes with the process, however it ends.
class UserLockFile
{
public:
    explicit UserLockFile (const juce::String& lockName);
    ~UserLockFile();

    UserLockFile (const UserLockFile&) = delete;
    UserLockFile& operator= (const UserLockFile&) = delete;

    // Tries to take the lock, waiting at most timeoutMs (0: one try); false when another process
    // holds it or the lock file cannot be used.
    bool tryEnter (int timeoutMs);
    void exit();
    bool isHeld() const noexcept { return held; }

    // The folder that holds the user's lock files: the user's runtime folder when it is private
    // to this user, else ".cache" in the home folder (made private when missing).
    static juce::File lockFolder();

private:
    bool openFile();

    juce::String name;
    int fd = -1;
    bool held = false;
};
