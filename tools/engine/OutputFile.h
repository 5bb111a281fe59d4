#pragma once

#include <string>

// The output of a run: written under a temporary name beside it, moved to its name only when
// complete and only if nothing stands there, removed in every other case.
class OutputFile {
public:
    explicit OutputFile(std::string path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // "<folder>/.<name>.part-<pid><ext>": the same folder, so the move stays on one file
    // system, and the same extension, so a muxer chosen by extension still is. A name too
    // long for that is cut so that the whole stays within 255 bytes.
    static std::string TemporaryName(const std::string& path, int pid);

    // Fails when the output already exists (even as a dangling link) or the temporary file
    // cannot be created; the temporary file is created empty, so its name is ours.
    bool Reserve(std::string* error);
    const std::string& temporaryPath() const { return temporary_; }
    const std::string& path() const { return path_; }
    // Moves the temporary file to the output name without replacing anything.
    bool Commit(std::string* error);
    // Removes the temporary file unless committed.
    void Discard();

private:
    std::string path_;
    std::string temporary_;
    bool reserved_ = false;
};
