/*
 * Feeds fixed Slurm output to the SlurmStatus functions and compares what they make of it, so no
 * cluster is needed. Queue lines become a map from task number to state; a job record or an
 * accounting line becomes a TaskRecord, or nothing when the text does not hold a usable one. EndOf
 * takes such a record, with what the task left behind, and gives the exit code or the reason that
 * the batch hears. The tests share no state, and each walks its own table of cases.
 */
#include <gtest/gtest.h>

#include "cli/SlurmStatus.h"

namespace {

using SlurmStatus::TaskRecord;
using Queue = std::map<int, std::string>;

// squeue's lines, as `squeue -h -j 123 -r -o '%i %T'` prints them, pending ranges included.
TEST(SlurmStatus, QueueLinesGiveEachTasksState) {
    struct Case {
        std::string text;
        Queue tasks;
    };
    // A bracketed range opens into one entry per task, both ends included: 123_[2-5] gives 2, 3, 4
    // and 5. What follows the % is Slurm's cap on tasks running at once, not a task number, so
    // 123_[7,9-10%2] gives 7, 9 and 10. A line that cannot be read adds no entry.
    const Case cases[] = {
        {"", {}},
        {"123_0 PENDING\n123_1 PENDING\n", {{0, "PENDING"}, {1, "PENDING"}}},
        {"123_2 RUNNING\n123_1 RUNNING\n123_0 COMPLETING\n",
         {{0, "COMPLETING"}, {1, "RUNNING"}, {2, "RUNNING"}}},
        {"123_[2-5] PENDING\n123_1 RUNNING\n",
         {{1, "RUNNING"}, {2, "PENDING"}, {3, "PENDING"}, {4, "PENDING"}, {5, "PENDING"}}},
        {"123_[7,9-10%2] PENDING\n", {{7, "PENDING"}, {9, "PENDING"}, {10, "PENDING"}}},
        {"  123_4 RUNNING  \r\n", {{4, "RUNNING"}}},
        // Another job's tasks, one whose number merely starts the same, and junk.
        {"1234_0 RUNNING\n12_0 RUNNING\n124 RUNNING\n123_x RUNNING\n123_[a-2] PENDING\n", {}},
    };
    for (const Case& c : cases) {
        // The map is keyed by task number, so the order of squeue's lines does not matter: the
        // third case lists 2, 1, 0.
        EXPECT_EQ(SlurmStatus::ParseQueue(c.text, "123"), c.tasks) << c.text;
    }
}

// The record of `scontrol show job 123_k` as Slurm 22.05 prints it.
std::string Record(const std::string& state, const std::string& exitCode,
                   const std::string& nodes) {
    // DerivedExitCode, ReqNodeList and ExcNodeList end in the names of the wanted keys and hold
    // other values. A reader that matched part of a key could take 9:9 for the exit code or (null)
    // for the node.
    return "JobId=126 ArrayJobId=123 ArrayTaskId=3 JobName=converter\n"
           "   UserId=root(0) GroupId=root(0) MCS_label=N/A\n"
           "   JobState=" +
           state +
           " Reason=None Dependency=(null)\n"
           "   Requeue=1 Restarts=0 BatchFlag=1 Reboot=0 ExitCode=" +
           exitCode +
           "\n"
           "   DerivedExitCode=9:9\n"
           "   ReqNodeList=(null) ExcNodeList=(null)\n"
           "   NodeList=" +
           nodes + "\n   BatchHost=" + nodes +
           "\n"
           "   StdOut=/out/.converter-slurm-1-AbCdEf/3.out\n";
}

// ExitCode is a pair, exit code before the colon and signal after it: 0:15 is code 0 with signal
// 15. A node of (null), or an empty one, is read as the empty string.
TEST(SlurmStatus, JobRecordGivesStateExitCodeAndNode) {
    struct Case {
        std::string text;
        std::string state;
        int exitCode, signal;
        std::string node;
        bool finished;
    };
    // The state has to be read along with the code: NODE_FAIL and COMPLETED both come with 0:0
    // here. Of these states, PENDING and RUNNING are the ones not finished.
    const Case cases[] = {
        {Record("PENDING", "0:0", "(null)"), "PENDING", 0, 0, "", false},
        {Record("RUNNING", "0:0", "node7"), "RUNNING", 0, 0, "node7", false},
        {Record("COMPLETED", "0:0", "node7"), "COMPLETED", 0, 0, "node7", true},
        {Record("FAILED", "1:0", "node7"), "FAILED", 1, 0, "node7", true},
        {Record("FAILED", "130:0", "n1"), "FAILED", 130, 0, "n1", true},
        {Record("CANCELLED", "0:15", "n1"), "CANCELLED", 0, 15, "n1", true},
        {Record("CANCELLED", "0:0", ""), "CANCELLED", 0, 0, "", true},
        {Record("NODE_FAIL", "0:0", "n2"), "NODE_FAIL", 0, 0, "n2", true},
        {Record("TIMEOUT", "0:1", "n2"), "TIMEOUT", 0, 1, "n2", true},
        {Record("OUT_OF_MEMORY", "0:125", "n2"), "OUT_OF_MEMORY", 0, 125, "n2", true},
    };
    for (const Case& c : cases) {
        const std::optional<TaskRecord> r = SlurmStatus::ParseJobRecord(c.text);
        // Stops the test here when there is no record, since the lines below dereference it.
        ASSERT_TRUE(r.has_value()) << c.text;
        EXPECT_EQ(r->state, c.state);
        EXPECT_EQ(r->exitCode, c.exitCode) << c.state;
        EXPECT_EQ(r->signal, c.signal) << c.state;
        EXPECT_EQ(r->node, c.node) << c.state;
        EXPECT_EQ(SlurmStatus::IsFinished(r->state), c.finished) << c.state;
    }
    EXPECT_FALSE(SlurmStatus::ParseJobRecord(""));
    // An error text from Slurm holds no fields, so it gives no record rather than one with empty
    // values.
    EXPECT_FALSE(SlurmStatus::ParseJobRecord("slurm_load_jobs error: Invalid job id specified\n"));
    // An ended task without its exit code tells too little.
    EXPECT_FALSE(SlurmStatus::ParseJobRecord("JobId=1 JobState=FAILED Reason=None\n"));
}

// An accounting line holds state, exit code pair and node, split by bars. It fills the same
// TaskRecord as a job record, so both sources can be judged alike.
TEST(SlurmStatus, AccountingLineGivesStateExitCodeAndNode) {
    struct Case {
        std::string text;
        // Without a value, no record is expected, and the numbers and the node of that case are
        // not compared.
        std::optional<std::string> state;
        int exitCode = 0, signal = 0;
        std::string node;
    };
    // Only the first word of the state is kept, so "CANCELLED by 0" becomes CANCELLED, and "None
    // assigned" becomes an empty node. Two equal lines still give one record. An exit code that is
    // not a number discards the line even though its state is readable.
    const Case cases[] = {
        {"COMPLETED|0:0|node1\n", "COMPLETED", 0, 0, "node1"},
        {"FAILED|1:0|node1\n", "FAILED", 1, 0, "node1"},
        {"CANCELLED by 0|0:15|node2\n", "CANCELLED", 0, 15, "node2"},
        {"CANCELLED by 0|0:0|None assigned\n", "CANCELLED", 0, 0, ""},
        {"NODE_FAIL|0:0|node3\nNODE_FAIL|0:0|node3\n", "NODE_FAIL", 0, 0, "node3"},
        {"", std::nullopt, 0, 0, ""},
        {"COMPLETED|zero|node1\n", std::nullopt, 0, 0, ""},
        {"Slurm accounting storage is disabled\n", std::nullopt, 0, 0, ""},
    };
    for (const Case& c : cases) {
        const std::optional<TaskRecord> r = SlurmStatus::ParseAccounting(c.text);
        // Once this holds, a record implies an expected state, so c.state can be dereferenced
        // below.
        ASSERT_EQ(r.has_value(), c.state.has_value()) << c.text;
        if (r) {
            EXPECT_EQ(r->state, *c.state);
            EXPECT_EQ(r->exitCode, c.exitCode) << c.text;
            EXPECT_EQ(r->signal, c.signal) << c.text;
            EXPECT_EQ(r->node, c.node) << c.text;
        }
    }
}

// What the batch hears of each way a task can end.
TEST(SlurmStatus, TaskEndsBecomeTheWorkersExitCodeOrTheReason) {
    struct Case {
        TaskRecord record;
        bool sawOutput;
        std::string lastError;
        int exitCode;
        std::string state;
    };
    // Codes 0, 1, 2 and 130 pass through when there is no signal, and the state then stays bare
    // even if there was a last error. Otherwise the code is -1 and the state carries the reason:
    // 127 or 134 is spelled out, a signal is added in brackets, and a last error follows a colon.
    // A signal outweighs success, as in COMPLETED with signal 9.
    const Case cases[] = {
        {{"COMPLETED", 0, 0, "n1"}, true, "", 0, "COMPLETED"},
        {{"FAILED", 1, 0, "n1"}, true, "a.avi: Fail", 1, "FAILED"},
        {{"FAILED", 2, 0, "n1"}, true, "", 2, "FAILED"},
        {{"FAILED", 130, 0, "n1"}, true, "", 130, "FAILED"},
        // Not the batch mode's codes: the program did not run as it should.
        {{"FAILED", 127, 0, "n1"},
         false,
         "task.sh: 2: exec: /opt/c: not found",
         -1,
         "FAILED with exit code 127: task.sh: 2: exec: /opt/c: not found"},
        {{"FAILED", 134, 0, "n1"}, true, "", -1, "FAILED with exit code 134"},
        // No output file of its own: the node never saw the job folder.
        {{"FAILED", 1, 0, "n4"},
         false,
         "",
         -1,
         "the output folder /out/ is not shared with node n4"},
        {{"CANCELLED", 0, 0, ""}, false, "", -1, "CANCELLED"},
        {{"CANCELLED", 0, 15, "n1"}, true, "", -1, "CANCELLED (signal 15)"},
        {{"COMPLETED", 0, 9, "n1"}, true, "", -1, "COMPLETED (signal 9)"},
        {{"TIMEOUT", 0, 0, "n1"}, true, "", -1, "TIMEOUT"},
        {{"NODE_FAIL", 0, 0, "n2"}, true, "", -1, "NODE_FAIL"},
        {{"OUT_OF_MEMORY", 0, 125, "n2"}, true, "", -1, "OUT_OF_MEMORY (signal 125)"},
    };
    for (const Case& c : cases) {
        // The unshared folder is reported for a FAILED task with code 1, no output and no last
        // error. A CANCELLED task without output keeps its plain state.
        const SlurmStatus::WorkerEnd end =
            SlurmStatus::EndOf(c.record, c.sawOutput, "/out/", c.lastError);
        EXPECT_EQ(end.exitCode, c.exitCode) << c.state;
        EXPECT_EQ(end.state, c.state);
    }
}

// How many tasks go in one array, from `scontrol show config`.
TEST(SlurmStatus, ArrayLimitFromTheClustersConfiguration) {
    struct Case {
        std::string config;
        int limit;
    };
    // The smaller of MaxArraySize and max_array_tasks wins: 5000 with 300 gives 300, 100 with 300
    // gives 100. A missing or unreadable size counts as 1001, while a written 0 stays 0. Names are
    // matched whole, so neither bf_max_array_tasks nor MaxArraySizeX sets a limit.
    const Case cases[] = {
        {"", 1001},
        {"Configuration data as of 2027-01-04T12:00:00\nMaxArraySize            = 40001\n", 40001},
        {"MaxArraySize            = 0\n", 0},
        {"MaxArraySize = 5000\nSchedulerParameters = bf_interval=5,max_array_tasks=300\n", 300},
        {"MaxArraySize = 100\nSchedulerParameters = max_array_tasks=300,bf_interval=5\n", 100},
        {"SchedulerParameters = bf_max_array_tasks=7\n", 1001},  // another parameter
        {"MaxArraySizeX = 7\nMaxArraySize = many\n", 1001},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SlurmStatus::ArrayLimit(c.config), c.limit) << c.config;
    }
}

}  // namespace
