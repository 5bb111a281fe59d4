#include <gtest/gtest.h>

#include "EngineRequest.h"
