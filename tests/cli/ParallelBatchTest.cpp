/*
 * Checks the command line built for a worker by a round trip: ParseBatchOptions reads a user's
 * options, WorkerArguments turns them into arguments, and ParseBatchOptions reads those again as
 * the worker would. The checks look mostly at the parsed result, so the order of the arguments
 * matters only for the source at the end.
 */
#include "cli/ParallelBatch.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;

// A worker gets the user's choices, none of the coordinator's, and exactly its one source.
TEST(ParallelBatch, AWorkerGetsTheChoicesTheFolderAndItsOneSource) {
    // Mixes choices a worker needs, such as the profile and the end time, with ones that must stay
    // behind: --jobs, --json, -r, --files-from and the other source, "folder".
    const BatchParse user =
        ParseBatchOptions({"--batch", "--jobs",  "4",          "--profile",    "apple-iphone",
                           "-o",      "rel/out", "--subtitle", "s.srt",        "--video-quality",
                           "High",    "--json",  "-r",         "--files-from", "list",
                           "--end",   "9",       "folder",     "--",           "-b.avi"});
    ASSERT_TRUE(user.ok) << user.error;
    const Args args =
        ParallelBatch::WorkerArguments(user.options, "/abs/out/", "/abs/s.srt", "-b.avi");
    ASSERT_GE(args.size(), 2u);
    // Without the "--" before it, a source named "-b.avi" would be read as an option.
    EXPECT_EQ(Args(args.end() - 2, args.end()), (Args{"--", "-b.avi"}));
    const BatchParse worker = ParseBatchOptions(args);
    ASSERT_TRUE(worker.ok) << worker.error;
    const BatchOptions& w = worker.options;
    EXPECT_TRUE(w.worker);
    EXPECT_EQ(w.files, Args{"-b.avi"});
    EXPECT_EQ(w.profile, "apple-iphone");
    EXPECT_EQ(w.videoQuality, "High");
    EXPECT_EQ(w.endSeconds, 9);
    EXPECT_EQ(w.outputFolder, "/abs/out/");
    EXPECT_EQ(w.subtitleFile, "/abs/s.srt");
    // The user's 4 must not come through.
    EXPECT_EQ(w.jobs, 0);
    EXPECT_FALSE(w.json || w.quiet || w.recursive || w.slurm || w.filesFrom.has_value());
}

// A piece of a join is made from the whole batch's first source; the worker reads it back so.
TEST(ParallelBatch, APieceWorkerGetsItsPieceAndTheJoinsFirstSource) {
    const BatchParse user = ParseBatchOptions({"--batch", "--profile", "generic-mp4h264", "a.avi"});
    ASSERT_TRUE(user.ok) << user.error;
    const BatchPiece piece{2, "/m/c.avi", "/o/__tempFolder__/003.mp4", "/m/a.avi", 640, 352};
    const BatchParse worker = ParseBatchOptions(
        ParallelBatch::WorkerArguments(user.options, "/o/", "", piece.source, piece));
    ASSERT_TRUE(worker.ok) << worker.error;
    EXPECT_EQ(worker.options.piece, "/o/__tempFolder__/003.mp4");
    EXPECT_EQ(worker.options.joinFirst, "/m/a.avi");
    // The piece's 640 and 352 travel as one argument and are read back as this text.
    EXPECT_EQ(worker.options.joinSize, "640x352");
    EXPECT_EQ(worker.options.files, Args{"/m/c.avi"});
    // A disc's piece names no first source.
    const BatchParse disc = ParseBatchOptions(ParallelBatch::WorkerArguments(
        user.options, "/o/", "", "/m/c.avi", {0, "/m/c.avi", "/t/001.vob", "", 0, 0}));
    ASSERT_TRUE(disc.ok) << disc.error;
    EXPECT_EQ(disc.options.piece, "/t/001.vob");
    // An empty first source and a size of 0 by 0 leave both options unset, not set to empty
    // values.
    EXPECT_FALSE(disc.options.joinFirst || disc.options.joinSize);
}

}  // namespace
