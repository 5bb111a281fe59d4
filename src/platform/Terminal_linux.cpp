/*
 * Answers both questions from the file descriptor of the stream asked about, so redirecting one
 * stream leaves the other's answer alone; a failed size query gives 0 columns.
 */
#include "Terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

int Descriptor(StandardStream stream) {
    return stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO;
}

}  // namespace

bool IsTerminal(StandardStream stream) {
    return ::isatty(Descriptor(stream)) == 1;
}

int TerminalColumns(StandardStream stream) {
    struct winsize size {};
    if (::ioctl(Descriptor(stream), TIOCGWINSZ, &size) != 0) {
        return 0;
    }
    return size.ws_col;
}
