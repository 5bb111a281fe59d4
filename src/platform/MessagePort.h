#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "SocketFile.h"

// Posted messages from tools to the window: a datagram socket in the private runtime folder,
// named from the block name and the window's number. Only processes of the same user can reach
// it, and every message's sender is checked by the kernel's credentials.
struct PortMessage {
    uint32_t message;
    int32_t wParam;
    int32_t lParam;
};

class MessagePort {
public:
    MessagePort() = default;
    ~MessagePort() { Close(); }
    MessagePort(const MessagePort&) = delete;
    MessagePort& operator=(const MessagePort&) = delete;

    // Binds the window's end, replacing a stale socket file. False when it cannot.
    bool Bind(std::string_view blockName, int32_t window);
    void Close();
    // For the event loop to watch.
    int fd() const { return fd_; }
    // Waits at most timeoutMs for a message to be waiting; true when one is.
    bool WaitReadable(int timeoutMs) const;
    // Every message waiting now, in arrival order; messages from other users are dropped.
    std::vector<PortMessage> Drain();

    static std::string SocketPath(std::string_view blockName, int32_t window);
    // Removes this user's port sockets in the runtime folder that no window binds any more;
    // the number removed.
    static int SweepStale();

private:
    int fd_ = -1;
    SocketFile file_;
};

// The tool's end: posts one message; false when the window's port is not there.
bool PostPortMessage(std::string_view blockName, int32_t window, PortMessage message);
