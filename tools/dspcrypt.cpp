// Scrambles a readable profile database into the stored form, or back: the transformation is
// its own inverse.
#include <iostream>
#include <string>

#include "profiles/ProfileDatabase.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: dspcrypt <in-file> <out-file>\n";
        return 2;
    }
    std::string error;
    if (!Unscramble(argv[1], kProfileKey, argv[2], &error)) {
        std::cout << error;
        return 1;
    }
    return 0;
}
