/*
 * Guards an output from reservation to its final name. Reserve creates the temporary file, the run
 * writes to it, and Commit moves it into place. reserved_ tells whether a temporary file is still
 * ours to remove, which Discard does, at the latest from the destructor.
 */
#include "OutputFile.h"

#include "platform/FileOperations.h"
#include "platform/PathUtils.h"
#include "platform/Process.h"

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {}

OutputFile::~OutputFile() {
    Discard();
}

std::string OutputFile::TemporaryName(const std::string& path, int pid) {
    return PartialOutputName(path, pid);
}

bool OutputFile::Reserve(std::string* error) {
    if (path_.empty() || path_.back() == '/') {
        *error = "no output file name";
        return false;
    }
    // An early refusal, before any work is spent; a name taken later, during the run, is caught by
    // the move in Commit.
    if (PathTaken(path_)) {
        *error = "the output file already exists: " + path_;
        return false;
    }
    temporary_ = TemporaryName(path_, CurrentProcessId());
    std::string why;
    if (!CreateNewFile(temporary_, &why)) {
        *error = "cannot create " + temporary_ + ": " + why;
        // The file was not created by us, so its name is forgotten and reserved_ stays false:
        // Discard must not remove it.
        temporary_.clear();
        return false;
    }
    reserved_ = true;
    return true;
}

bool OutputFile::Commit(std::string* error) {
    if (!reserved_) {
        *error = "no output was written";
        return false;
    }
    std::string why;
    const MoveOutcome moved = MoveIntoPlace(temporary_, path_, &why);
    // reserved_ stays true on failure, so the temporary file is still removed by Discard.
    if (moved != MoveOutcome::Moved) {
        *error = moved == MoveOutcome::Taken ? "the output file appeared meanwhile: " + path_
                                             : "cannot move the output into place: " + why;
        return false;
    }
    reserved_ = false;
    return true;
}

void OutputFile::Discard() {
    if (reserved_) {
        RemoveFile(temporary_);
        reserved_ = false;
    }
}
