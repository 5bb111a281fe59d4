#pragma once

#include <string>
#include <string_view>

// A named block of memory shared with tools of the same user (POSIX shared memory, mode 0600).
// The window creates it; a tool opens it by the name it was given.
class SharedMemory {
public:
    SharedMemory() = default;
    ~SharedMemory() { Close(); }
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    // Creates the block zero-filled, replacing a stale one this user left behind; a size of 0
    // means 1912. Calling it again first closes what is open. 1 on success.
    int Create(std::string_view mappingName, int size);
    // Opens an existing block of at least size bytes that belongs to this user. 1 on success.
    int Open(std::string_view mappingName, int size);
    // Unmaps; the creator also removes the name.
    void Close();
    void* Data() const { return view_; }
    // Why the last Create failed, naming the block and the cause; empty after a success.
    const std::string& error() const { return error_; }
    int size() const { return size_; }

    // Removes this user's blocks of this runtime folder whose creator is gone (a window killed
    // or logged out); the number removed.
    static int SweepStale();

    // The system name a block name stands for, for this user and runtime folder.
    static std::string SystemName(std::string_view mappingName);

private:
    void* view_ = nullptr;
    int size_ = 0;
    bool created_ = false;
    std::string systemName_;
    std::string error_;
    int lockFd_ = -1;
    // Identifies the object created, so Close never removes a later block under the same name.
    unsigned long long device_ = 0, inode_ = 0;
};
