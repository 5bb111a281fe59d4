#pragma once

#include <string>

// This machine's name up to its first dot, as a cluster names its nodes; empty when unknown.
std::string ShortHostName();
