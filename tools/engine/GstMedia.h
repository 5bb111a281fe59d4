#pragma once

#include <functional>
#include <string>

#include "DiscoveredSource.h"
#include "Identify.h"

// The decoder-script road's use of GStreamer, through its own library in this process.

// The elements the road needs that are not installed, blank-separated; empty when all are.
std::string MissingGstElements();

// What GStreamer's discoverer finds in the source at uri; asks stop about every 50 ms and gives
// up after timeoutMs.
ProbeOutcome DiscoverSource(const std::string& uri, int timeoutMs,
                            const std::function<bool()>& stop, DiscoveredSource* source,
                            std::string* error);

// Plays a pipeline description (see DecoderScriptInput.h) with its "d" element reading uri, to
// its end. The address is set as the element's property, never written into the description.
// timeoutMs 0 waits as long as it takes.
ProbeOutcome PlayGstPipeline(const std::string& description, const std::string& uri, int timeoutMs,
                             const std::function<bool()>& stop, std::string* error);
