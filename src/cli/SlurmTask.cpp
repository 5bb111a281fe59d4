#include "SlurmTask.h"

#include <charconv>
#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "BatchMode.h"
#include "SlurmTaskFile.h"
#include "platform/FileOperations.h"
#include "platform/HostName.h"
#include "platform/PathUtils.h"

namespace SlurmTask {

namespace {

// The folder that holds the job folder of a task file.
std::string OutputFolderOf(const std::string& taskFile) {
    std::string jobFolder = GetFolderOfPath(taskFile);
    if (!jobFolder.empty()) {
        jobFolder.pop_back();
    }
    return GetFolderOfPath(jobFolder);
}

bool ReadCount(const std::string& text, int& n) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    return ec == std::errc() && end == text.data() + text.size() && n >= 0;
}

}  // namespace

std::string OutputFile(const std::string& jobFolder, int k) {
    return jobFolder + std::to_string(k) + ".out";
}

std::string ErrorFile(const std::string& jobFolder, int k) {
    return jobFolder + std::to_string(k) + ".err";
}

std::string EndFile(const std::string& jobFolder, int k) {
    return jobFolder + std::to_string(k) + ".end";
}

std::optional<int> ReadEnd(const std::string& jobFolder, int k) {
    std::ifstream in(EndFile(jobFolder, k), std::ios::binary);
    std::string text;
    int code = 0;
    if (!std::getline(in, text) || in.eof() || !ReadCount(text, code)) {
        return std::nullopt;
    }
    return code;
}

std::string ScriptFile(const std::string& jobFolder, int first) {
    return jobFolder +
           (first == 0 ? std::string("task.sh") : "task-" + std::to_string(first) + ".sh");
}

std::string SlurmFile(const std::string& jobFolder, const std::string& job, int index) {
    return jobFolder + job + "_" + std::to_string(index) + ".slurm";
}

std::string SlurmFilePattern(const std::string& jobFolder) {
    // Slurm drops every backslash of such a name and then replaces nothing, and a % of the
    // user's would be taken for a pattern: its words are lost rather than the task.
    if (jobFolder.find_first_of("\\%") != std::string::npos) {
        return "/dev/null";
    }
    return jobFolder + "%A_%a.slurm";
}

bool IsTaskCommand(const std::vector<std::string>& args) {
    return !args.empty() && args[0] == "--run-task";
}

std::string NotSharedText(const std::string& outputFolder, const std::string& node) {
    return "the output folder " + outputFolder + " is not shared with node " +
           (node.empty() ? std::string("(unknown)") : node);
}

int Run(const std::vector<std::string>& args, const std::string& programFolder,
        const std::string& programName, std::ostream& out, std::ostream& err) {
    int index = 0, offset = 0;
    if ((args.size() != 3 && args.size() != 4) || !ReadCount(args[2], index) ||
        (args.size() == 4 && !ReadCount(args[3], offset)) || offset > INT_MAX - index) {
        err << programName << ": --run-task needs a task file and a task number\n";
        return kBatchUsage;
    }
    index += offset;
    const std::string& file = args[1];
    if (!IsRegularFile(GetFolderOfPath(file) + kMarker)) {
        const std::string text = NotSharedText(OutputFolderOf(file), ShortHostName());
        out << text << "\n" << std::flush;
        err << programName << ": " << text << "\n" << std::flush;
        return kBatchFailed;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::optional<std::vector<std::string>> task = SlurmTaskFile::Decode(bytes.str(), index);
    if (!in.is_open() || !task || task->empty()) {
        err << programName << ": " << file << " holds no task " << index << "\n";
        return kBatchFailed;
    }
    // The first entry is the folder the batch was submitted from: relative sources stay right.
    std::error_code ec;
    std::filesystem::current_path(task->front(), ec);
    if (ec) {
        err << programName << ": " << task->front() << ": " << ec.message() << "\n";
        return kBatchFailed;
    }
    task->erase(task->begin());
    // The task's own files take any name; Slurm's patterns could not.
    const std::string jobFolder = GetFolderOfPath(file);
    if (!RedirectStandardStreams(OutputFile(jobFolder, index), ErrorFile(jobFolder, index))) {
        err << programName << ": cannot write the task's output in " << jobFolder << "\n";
        return kBatchFailed;
    }
    const int code = RunConsoleCommand(*task, programFolder, programName, out, err);
    out.flush();
    err.flush();
    SyncStandardStreams();
    // Written whole under another name first: a reader never takes half a number for the end.
    const std::string end = EndFile(jobFolder, index);
    {
        std::ofstream file(end + ".part", std::ios::binary | std::ios::trunc);
        file << code << "\n";
    }
    std::filesystem::rename(end + ".part", end, ec);
    return code;
}

}  // namespace SlurmTask
