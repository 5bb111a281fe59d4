/*
 * Cuts the system's host name at its first dot; without one, npos keeps it whole.
 */
#include "HostName.h"

#include <unistd.h>

#include <climits>

std::string ShortHostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    std::string host = name;
    return host.substr(0, host.find('.'));
}
