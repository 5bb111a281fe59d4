#pragma once

// How many conversions a batch runs at once for --jobs auto: enough engines to keep every core
// busy, as many as measured batches gained from, and no more.
struct JobCount {
    // The cores one conversion is given at this output size (0x0: unknown, taken as 720p).
    static int EncoderThreads(int width, int height, bool audioOnly);
    // At least 1, at most one a source.
    static int Auto(int cores, int width, int height, bool audioOnly, int sources);
};
