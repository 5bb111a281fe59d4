#pragma once

#include <string>

// An exclusive hold on a folder, taken on the folder's own descriptor: nothing is written into
// the folder, and the system drops the hold when the process ends, however it ends. Only other
// holders are kept out, in this process or another; the folder itself stays open to everyone.
class FolderLock {
public:
    enum class Result { Acquired, HeldElsewhere, Unavailable };

    FolderLock() = default;
    ~FolderLock();
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Unavailable when the folder cannot be opened (missing, not a folder, not readable). A hold
    // taken before is let go first.
    Result Acquire(const std::string& folder);
    void Release();
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};
