#pragma once

// How many conversions a batch runs at once for --jobs auto: enough engines to keep every core
// busy without more encoder threads than cores.
struct JobCount {
    // The cores one conversion keeps busy at this output size (0x0: unknown, taken as 720p).
    static int EncoderThreads(int width, int height, bool audioOnly);
    // At least 1, at most one a source.
    static int Auto(int cores, int width, int height, bool audioOnly, int sources);
};
