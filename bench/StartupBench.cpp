// Start-up time: process start to the main window shown (offscreen; the program says "shown"),
// as a ratio to a minimal Qt dialog program started the same way. Runs alternate so both see the
// same machine.
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Milliseconds from the start of the process to its "shown" line; it is then waited for.
double RunOnce(const char* program) {
    std::vector<char*> argv{const_cast<char*>(program), const_cast<char*>("--close-when-shown"),
                            nullptr};
    int out[2];
    if (::pipe(out) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        return -1;
    }
    std::string text;
    char buf[256];
    ssize_t n;
    while (text.find("shown\n") == std::string::npos && (n = ::read(out[0], buf, sizeof buf)) > 0) {
        text.append(buf, static_cast<std::size_t>(n));
    }
    const auto shown = std::chrono::steady_clock::now();
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.find("shown") == std::string::npos) {
        return -1;
    }
    return std::chrono::duration<double, std::milli>(shown - start).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // A private runtime and temporary area, so a converter the user runs is not disturbed.
    char runtime[] = "/tmp/bench-startup-XXXXXX";
    if (::mkdtemp(runtime) == nullptr) {
        return 1;
    }
    ::setenv("XDG_RUNTIME_DIR", runtime, 1);
    ::setenv("TMPDIR", runtime, 1);

    const int runs = 21;
    std::vector<double> converter, reference;
    RunOnce(CONVERTER);  // warm the page cache for both
    RunOnce(MINIMAL_DIALOG);
    for (int i = 0; i < runs; ++i) {
        const double c = RunOnce(CONVERTER);
        const double r = RunOnce(MINIMAL_DIALOG);
        if (c < 0 || r < 0) {
            std::fprintf(stderr, "a start failed\n");
            return 1;
        }
        converter.push_back(c);
        reference.push_back(r);
    }
    const double ratio = Median(converter) / Median(reference);
    std::printf(
        "start-up to window shown: converter %.1f ms, minimal dialog %.1f ms (medians of %d)\n",
        Median(converter), Median(reference), runs);
    std::printf("ratio %.3f (target at most 1.3)%s\n", ratio, ratio <= 1.3 ? "" : "  ABOVE TARGET");
    std::string cleanup = std::string("rm -rf '") + runtime + "'";
    return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
