#pragma once

#include <memory>
#include <string>

class ChildProcess;

// A single-node Slurm cluster of the test's own: munged, slurmctld and slurmd run as root on free
// ports, with their configuration, state and logs in a folder below the test's temporary folder.
// SLURM_CONF points at it while it lives, so that Slurm's commands (and what they start) use it.
class SlurmCluster {
public:
    // Why no cluster can start here ("not root", the programs missing); empty when one can.
    static std::string WhyNot();

    // maxArraySize: the cluster's MaxArraySize (Slurm's own default unless a test wants a batch to
    // cross it); schedulerParameters: its SchedulerParameters, none by default.
    explicit SlurmCluster(const std::string& parent, int maxArraySize = 1001,
                          const std::string& schedulerParameters = "");
    ~SlurmCluster();
    SlurmCluster(const SlurmCluster&) = delete;
    SlurmCluster& operator=(const SlurmCluster&) = delete;

    // True once the node is idle; otherwise problem() tells why, with the daemons' logs.
    bool ready() const { return problem_.empty(); }
    const std::string& problem() const { return problem_; }

private:
    bool Start(int maxArraySize, const std::string& schedulerParameters);
    std::string Logs() const;

    std::string folder_;  // ends in '/'
    std::unique_ptr<ChildProcess> munged_, controller_, node_;
    std::string problem_;
};
