#pragma once

#include <memory>
#include <string>

#include "BatchOptions.h"
#include "WorkerLauncher.h"

// The workers of a batch as one Slurm job array, one task per worker, with the sources and the
// output folder on a file system every node shares. Null, with the reason in *error, when the
// batch cannot go to the cluster (Slurm's commands missing, the output folder not shared...).
std::unique_ptr<WorkerLauncher> MakeSlurmLauncher(const BatchOptions& options,
                                                  const std::string& outputFolder,
                                                  std::string* error);
