#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SocketFile.h"

// A running window's door for the files a second start was given: a stream socket in the private
// runtime folder, named from the application name. Both ends check the other's user with the
// kernel's credentials, so files pass only between processes of the same user.
class FileHandOverListener {
public:
    FileHandOverListener() = default;
    ~FileHandOverListener() { Close(); }
    FileHandOverListener(const FileHandOverListener&) = delete;
    FileHandOverListener& operator=(const FileHandOverListener&) = delete;

    // Listens under the name, replacing a stale socket file. False when it cannot.
    bool Listen(std::string_view appName);
    void Close();
    // For the event loop to watch.
    int fd() const { return fd_; }
    // One waiting sender's list, confirmed to it; nothing when none waits, or the sender is
    // another user, or its bytes are no list, or it does not finish within timeoutMs.
    std::optional<std::vector<std::string>> Accept(int timeoutMs);

    // Empty when there is no private runtime folder.
    static std::string SocketPath(std::string_view appName);

private:
    int fd_ = -1;
    SocketFile file_;
};

// The second start's end: true only once the window under the name confirmed it has the files.
// False at once when nothing listens, and after timeoutMs at most otherwise.
bool HandOverFiles(std::string_view appName, const std::vector<std::string>& files, int timeoutMs);
// The same to a socket path given.
bool HandOverFilesTo(const std::string& socketPath, const std::vector<std::string>& files,
                     int timeoutMs);
