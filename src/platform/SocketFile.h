#pragma once

#include <string>

struct sockaddr_un;

// The address of a socket file; false when the path is empty or too long for one.
bool MakeSocketAddress(const std::string& path, sockaddr_un* addr);

// The file a socket is bound to in the private runtime folder, readable by its owner only and
// removed only while it is still the one bound here: a later socket may take the same name.
class SocketFile {
public:
    // Binds fd under path, replacing a stale file left there.
    bool Bind(int fd, const std::string& path);
    void Remove();

private:
    std::string path_;
    unsigned long long device_ = 0, inode_ = 0;
};
