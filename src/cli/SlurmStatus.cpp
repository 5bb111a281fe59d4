/*
 * Turns the text that Slurm's commands print into task states, records and limits, and judges from
 * a record how a task ended. The parsers keep no state between calls: each takes text and gives a
 * map, a number, or an optional that is empty when the text cannot be relied on. Both record
 * parsers fill the same struct, so EndOf need not know which command it came from. EndOf weighs
 * that record against what the job folder showed.
 */
#include "SlurmStatus.h"

#include "SlurmTask.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <sstream>
#include <vector>

namespace SlurmStatus {

namespace {

// Range lists longer than that are no job array anyone submitted.
constexpr int kMaxTasks = 1 << 20;

// The whole text must be one non-negative number: "", "7x" and "-1" all fail. n may have changed
// even when the answer is false.
bool ReadInt(std::string_view text, int& n) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    return ec == std::errc() && end == text.data() + text.size() && n >= 0;
}

// "2-5,7" (a throttle "%2" already cut off) into its indexes.
void AddRanges(std::string_view list, const std::string& state, std::map<int, std::string>& to) {
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view part = list.substr(0, comma);
        // The list moves on before the part is read, so that a continue below skips a bad part
        // instead of looping on it forever.
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        const std::size_t dash = part.find('-');
        int first = 0, last = 0;
        if (!ReadInt(part.substr(0, dash), first)) {
            continue;
        }
        last = first;
        if (dash != std::string_view::npos && !ReadInt(part.substr(dash + 1), last)) {
            continue;
        }
        // The cap bounds the map, and the loop's counter with it, whatever the last index says. A
        // reversed range such as "5-2" adds nothing.
        for (int k = first; k <= last && k < kMaxTasks; ++k) {
            to[k] = state;
        }
    }
}

// The first word of a state: sacct writes "CANCELLED by 0".
std::string StateWord(std::string_view text) {
    const std::size_t end = text.find_first_of(" \t\r\n");
    return std::string(text.substr(0, end));
}

// "1:0" into the exit code and the signal.
bool ReadExitCode(std::string_view text, TaskRecord& r) {
    const std::size_t colon = text.find(':');
    return colon != std::string_view::npos && ReadInt(text.substr(0, colon), r.exitCode) &&
           ReadInt(text.substr(colon + 1), r.signal);
}

std::string NodeOf(std::string_view text) {
    return text == "(null)" || text == "None assigned" ? std::string() : std::string(text);
}

}  // namespace

std::map<int, std::string> ParseQueue(std::string_view text, std::string_view job) {
    std::map<int, std::string> tasks;
    std::istringstream lines{std::string(text)};
    std::string id, state;
    while (lines >> id >> state) {
        // The underscore belongs to the prefix: without it job 12 would also take the lines of job
        // 123.
        const std::string prefix = std::string(job) + "_";
        if (id.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        std::string_view rest = std::string_view(id).substr(prefix.size());
        if (!rest.empty() && rest.front() == '[' && rest.back() == ']') {
            rest = rest.substr(1, rest.size() - 2);
            // For job 123, "123_[2-5,7%2]" is by now "2-5,7%2"; cutting at the % leaves "2-5,7",
            // which gives tasks 2, 3, 4, 5 and 7.
            AddRanges(rest.substr(0, rest.find('%')), state, tasks);
        } else {
            AddRanges(rest, state, tasks);
        }
    }
    return tasks;
}

std::optional<TaskRecord> ParseJobRecord(std::string_view text) {
    TaskRecord r;
    bool exitSeen = false;
    std::istringstream words{std::string(text)};
    std::string word;
    while (words >> word) {
        const std::size_t eq = word.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        const std::string_view key = std::string_view(word).substr(0, eq);
        const std::string_view value = std::string_view(word).substr(eq + 1);
        if (key == "JobState") {
            r.state = std::string(value);
        } else if (key == "ExitCode") {
            exitSeen = ReadExitCode(value, r);
        } else if (key == "NodeList") {
            r.node = NodeOf(value);
        }
    }
    // A finished task without a readable exit code is refused, since the default of 0 would pass
    // for success. One still waiting or running needs only its state.
    if (r.state.empty() || (IsFinished(r.state) && !exitSeen)) {
        return std::nullopt;
    }
    return r;
}

std::optional<TaskRecord> ParseAccounting(std::string_view text) {
    const std::string_view line = text.substr(0, text.find('\n'));
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t bar = line.find('|', start);
        // At the last field bar is npos; the count is then huge and substr stops at the line's
        // end.
        fields.push_back(line.substr(start, bar - start));
        if (bar == std::string_view::npos) {
            break;
        }
        start = bar + 1;
    }
    TaskRecord r;
    // "CANCELLED by 0|0:15|n3" gives state CANCELLED, exit code 0, signal 15 and node n3. Empty
    // text makes a single empty field and ends here.
    if (fields.size() < 3 || !ReadExitCode(fields[1], r)) {
        return std::nullopt;
    }
    r.state = StateWord(fields[0]);
    r.node = NodeOf(fields[2]);
    if (r.state.empty()) {
        return std::nullopt;
    }
    return r;
}

int ArrayLimit(std::string_view config) {
    int limit = 1001, tasksLimit = 0;
    std::istringstream lines{std::string(config)};
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string key, eq, value;
        if (!(words >> key >> eq >> value) || eq != "=") {
            continue;
        }
        int n = 0;
        if (key == "MaxArraySize" && ReadInt(value, n)) {
            limit = n;
        }
        constexpr std::string_view kTasks = "max_array_tasks=";
        // The name must open the value or follow a comma, so that a longer option ending in the
        // same letters does not count. With "a=1,max_array_tasks=500" and a MaxArraySize of 1001
        // the result is 500.
        if (const std::size_t at = value.find(kTasks); key == "SchedulerParameters" &&
                                                       at != std::string::npos &&
                                                       (at == 0 || value[at - 1] == ',')) {
            const std::string_view rest = std::string_view(value).substr(at + kTasks.size());
            if (ReadInt(rest.substr(0, rest.find(',')), n) && n > 0) {
                tasksLimit = n;
            }
        }
    }
    // tasksLimit 0 means that no such option was found, so it must not enter the minimum.
    return tasksLimit > 0 ? std::min(limit, tasksLimit) : limit;
}

bool IsFinished(std::string_view state) {
    // The list names the states that are not final; a state missing from it, even an unknown one,
    // counts as finished. An empty state does not.
    static constexpr std::array<std::string_view, 12> kStillOn = {
        "PENDING",     "RUNNING",      "CONFIGURING", "COMPLETING", "SUSPENDED", "REQUEUED",
        "REQUEUE_FED", "REQUEUE_HOLD", "RESIZING",    "SIGNALING",  "STAGE_OUT", "STOPPED"};
    for (const std::string_view s : kStillOn) {
        if (state == s) {
            return false;
        }
    }
    return !state.empty();
}

WorkerEnd EndOf(const TaskRecord& end, bool sawOutput, const std::string& outputFolder,
                const std::string& lastError) {
    const bool batchCode =
        end.exitCode == 0 || end.exitCode == 1 || end.exitCode == 2 || end.exitCode == 130;
    // 126 and 127: the shell found no program to run.
    const bool ran = end.exitCode != 126 && end.exitCode != 127;
    // The exit code is taken as the worker's own only if the task made its output file, no signal
    // ended it and the code is one of the batch mode's. So FAILED with code 1 gives {1, "FAILED"},
    // while code 9 goes on to the -1 below.
    if (sawOutput && (end.state == "COMPLETED" || end.state == "FAILED") && end.signal == 0 &&
        batchCode) {
        return {end.exitCode, end.state};
    }
    // Code 127 without output does not come in here: it ends as -1 with "FAILED with exit code
    // 127".
    if (end.state == "FAILED" && !sawOutput && ran && !end.node.empty()) {
        // The task could not even open its output file in the job folder there.
        return {-1, SlurmTask::NotSharedText(outputFolder, end.node)};
    }
    std::string state = end.state;
    // A signal takes precedence over the exit code in the text: FAILED with signal 9 reads "FAILED
    // (signal 9)".
    if (end.signal != 0) {
        state += " (signal " + std::to_string(end.signal) + ")";
    } else if (end.state == "FAILED") {
        state += " with exit code " + std::to_string(end.exitCode);
    }
    if (!lastError.empty() && end.state == "FAILED") {
        state += ": " + lastError;
    }
    return {-1, state};
}

}  // namespace SlurmStatus
