#include "SlurmLauncher.h"

std::unique_ptr<WorkerLauncher> MakeSlurmLauncher(const BatchOptions&, const std::string&,
                                                  std::string* error) {
    *error = "this build sends no batch to a Slurm cluster";
    return nullptr;
}
