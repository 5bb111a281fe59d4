#include "cli/ParallelBatch.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;

// A worker gets the user's choices, none of the coordinator's, and exactly its one source.
TEST(ParallelBatch, AWorkerGetsTheChoicesTheFolderAndItsOneSource) {
    const BatchParse user =
        ParseBatchOptions({"--batch", "--jobs",  "4",          "--profile",    "apple-iphone",
                           "-o",      "rel/out", "--subtitle", "s.srt",        "--video-quality",
                           "High",    "--json",  "-r",         "--files-from", "list",
                           "--end",   "9",       "folder",     "--",           "-b.avi"});
    ASSERT_TRUE(user.ok) << user.error;
    const Args args =
        ParallelBatch::WorkerArguments(user.options, "/abs/out/", "/abs/s.srt", "-b.avi");
    ASSERT_GE(args.size(), 2u);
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
    EXPECT_EQ(w.jobs, 0);
    EXPECT_FALSE(w.json || w.quiet || w.recursive || w.slurm || w.filesFrom.has_value());
}

}  // namespace
