#pragma once

#include <functional>
#include <string>

#include "EngineRequest.h"
#include "engine/EngineBlock.h"

// One engine run on an open block: an identification (convertMode 0), a conversion, or a join
// when the request has several inputs. Returns the status for the block; the description
// fields are filled by an identification. Problems are written to stderr.
int RunEngine(const EngineRequest& request, EngineBlock& block,
              const std::function<bool()>& shouldStop);
