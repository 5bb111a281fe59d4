#pragma once

#include <cstddef>
#include <string>

// The line a terminal shows, rewritten in place, while a batch runs: the current file's (or
// stage's) share, speed, elapsed and remaining time, then the batch's.
struct ProgressLine {
    std::string label;        // the file's name, or the stage's ("Creating DVD Image")
    double fraction = -1;     // of the file or stage, 0..1; below 0 while unknown
    double elapsed = 0;       // seconds the file or stage has taken so far
    double mediaSeconds = 0;  // length of the file's range; 0 shows no speed
    int file = 0;             // 1-based position in the batch; 0 outside the file loop
    int files = 0;
    double batchFraction = -1;
    double batchElapsed = 0;

    // At most columns - 1 characters (the last column would wrap on some terminals); columns 0
    // means no limit.
    std::string Text(std::size_t columns) const;
};

// "about 40 s left", "about 3 min left", "about 1 h 20 min left".
std::string AboutTimeLeft(double seconds);
// What remains at this pace, or a negative number while too little is done to tell.
double RemainingSeconds(double fraction, double elapsed);
