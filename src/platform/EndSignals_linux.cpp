/*
 * Passes signals to an event loop through a pipe: the handler writes the signal's number at one
 * end, and Take reads it at the other. Pipe and former handlers are process-wide, so owner_ marks
 * the object that may use and restore them.
 */
#include "EndSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The handler may only write; both ends stay open while the object lives.
int g_pipe[2] = {-1, -1};
struct sigaction g_former[2];
constexpr int kSignals[2] = {SIGTERM, SIGHUP};

void OnEndSignal(int signal) {
    // write may change errno under the interrupted code, which could be about to read it.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // A byte lost to a full pipe does no harm, since the pipe is readable already.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

EndSignals::EndSignals() {
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    owner_ = true;
    struct sigaction sa {};
    sa.sa_handler = OnEndSignal;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    for (int i = 0; i < 2; ++i) {
        ::sigaction(kSignals[i], &sa, &g_former[i]);
    }
}

EndSignals::~EndSignals() {
    if (!owner_) {
        return;
    }
    // The former handlers return before the pipe closes, so OnEndSignal cannot write to a closed
    // descriptor.
    for (int i = 0; i < 2; ++i) {
        ::sigaction(kSignals[i], &g_former[i], nullptr);
    }
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

int EndSignals::fd() const {
    return owner_ ? g_pipe[0] : -1;
}

int EndSignals::Take() {
    int last = 0;
    unsigned char byte;
    while (owner_ && ::read(g_pipe[0], &byte, 1) == 1) {
        last = byte;
    }
    return last;
}
