// Stands in for a program on PATH while a bench learns the command lines a tool runs: keeps its
// arguments in a file of its own in $BENCH_RECORD_FOLDER (each followed by a NUL) and runs
// nothing, so the tool fails at once.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    const char* folder = std::getenv("BENCH_RECORD_FOLDER");
    if (folder == nullptr) {
        return 127;
    }
    std::ofstream out(std::string(folder) + "/" + std::to_string(::getpid()), std::ios::binary);
    for (int i = 0; i < argc; ++i) {
        out << argv[i] << '\0';
    }
    return 1;
}
