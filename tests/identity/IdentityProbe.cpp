// Prints what the identity library answers, one value a line, for the tests to read.
#include <cstdio>

#include "identity/ZorAdo.h"

int main() {
    std::printf("%s\n%s\n%s\n%s\n%s\n%s\n%s\n%d\n", zorado_app_name(), zorado_company(),
                zorado_fullname(), zorado_email(), zorado_appsite(), zorado_buynow(),
                zorado_filter(), zorado_is_sub());
    // The texts stay where they are for the life of the process.
    return zorado_app_name() == zorado_app_name() ? 0 : 1;
}
