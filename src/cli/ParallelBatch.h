#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "BatchOptions.h"
#include "ConsoleBatchWindow.h"
#include "ConsolePrompter.h"
#include "SourceArguments.h"
#include "WorkerLauncher.h"
#include "app/AppGlobals.h"
#include "engine/ConversionBatch.h"

// A batch of many conversions at once: a worker (a run of this program for one source) per file,
// on this machine or a cluster, whose machine lines become the same result lines, summary and
// exit code a batch of one conversion at a time gives. The results are printed in list order.
class ParallelBatch {
public:
    struct Setup {
        const BatchOptions* options = nullptr;
        AppGlobals* globals = nullptr;  // its settings as the options settled them
        ConsolePrompter* prompter = nullptr;
        std::string program;  // the path a worker runs
        std::string programName;
        std::ostream* out = nullptr;
        std::ostream* err = nullptr;
        ConsoleStyle style;
        int jobs = 1;
        std::string subtitleFile;  // absolute; empty: none
        // What runs the workers; empty: this machine's, or Slurm's with --slurm.
        std::function<std::unique_ptr<WorkerLauncher>(std::string* error)> makeLauncher;
    };

    explicit ParallelBatch(Setup setup) : s_(std::move(setup)) {}

    // The batch mode's exit code.
    int Run(const std::vector<SourceArguments::Source>& sources);
    // A disc image's or a join's pieces, each by a worker into its file of the batch's temp
    // folder, their results shown in the batch's window; the block status the batch's own loop
    // would leave.
    int32_t ConvertPieces(ConsoleBatchWindow& window, const std::vector<BatchPiece>& pieces);

    // What a worker is given: the user's choices with the folder and subtitle made absolute,
    // "--worker" (with "--piece", and a join's first source, when it makes one), then "--" and
    // its source.
    static std::vector<std::string> WorkerArguments(const BatchOptions& options,
                                                    const std::string& outputFolder,
                                                    const std::string& subtitleFile,
                                                    const std::string& source,
                                                    const BatchPiece& piece = {});

private:
    Setup s_;
};
