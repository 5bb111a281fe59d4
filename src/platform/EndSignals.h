#pragma once

// SIGTERM and SIGHUP (a logout) turned into a readable pipe for an event loop to watch, so that
// the program ends through its own clean exit: tools stopped, block and sockets removed. One
// object at a time; the signals' former handling comes back when it ends.
class EndSignals {
public:
    EndSignals();
    ~EndSignals();
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    // Readable once a signal came; -1 when the pipe could not be made.
    int fd() const;
    // Empties the pipe: the last signal that came, 0 when none.
    int Take();

private:
    bool owner_ = false;
};
