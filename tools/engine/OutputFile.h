#pragma once

#include <string>

// The output of a run: written under a temporary name beside it, moved to its name only when
// complete, never over anything: when the name was taken meanwhile (a dangling link counts),
// the next free one in the window's numbering is taken. Removed in every other case.
class OutputFile {
public:
    explicit OutputFile(std::string path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // PartialOutputName: the window removes it after a run that died before it could.
    static std::string TemporaryName(const std::string& path, int pid);

    // Fails when the output already exists (even as a dangling link) or the temporary file
    // cannot be created; the temporary file is created empty, so its name is ours.
    bool Reserve(std::string* error);
    const std::string& temporaryPath() const { return temporary_; }
    const std::string& path() const { return path_; }
    // Moves the temporary file to the output name, or the next free one, replacing nothing.
    bool Commit(std::string* error);
    // Where Commit put the output; empty before.
    const std::string& finalPath() const { return finalPath_; }
    // Removes the temporary file unless committed.
    void Discard();

private:
    std::string path_;
    std::string temporary_;
    std::string finalPath_;
    bool reserved_ = false;
};
