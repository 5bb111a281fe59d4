// vcdxbuild's --gui output as vcdimage reads it for progress and messages, and the description
// it takes the items' sources from.
#include <algorithm>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "ToolOutput.h"
#include "VcdImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const std::string_view output = in.Rest();

    std::vector<VcdxbuildLine> lines;
    ReadToolOutput(output, static_cast<uint32_t>(size), [&](std::string_view text) {
        lines.push_back(ParseVcdxbuildLine(text));
        FUZZ_CHECK(lines.back().text.size() <= text.size());
    });
    // The items' sizes as the files would give them: each scanned id's size, in order.
    std::vector<int64_t> sizes;
    std::vector<std::string> ids;
    for (const VcdxbuildLine& line : lines) {
        if (line.kind == VcdxbuildLine::Kind::Scan &&
            std::find(ids.begin(), ids.end(), line.id) == ids.end()) {
            ids.push_back(line.id);
            sizes.push_back(line.size);
        }
    }
    ScanProgress scan(sizes);
    for (const VcdxbuildLine& line : lines) {
        if (line.kind == VcdxbuildLine::Kind::Scan) {
            const int percent = scan.Percent(line.id, line.position, line.size);
            FUZZ_CHECK(percent >= 0 && percent <= 100);
        } else if (line.kind == VcdxbuildLine::Kind::Write) {
            const int percent = WritePercent(line.position, line.size);
            FUZZ_CHECK(percent >= 0 && percent <= 100);
        }
    }
    for (const std::string& source : DescriptionSources(output)) {
        FUZZ_CHECK(source.size() <= output.size());
    }
    return 0;
}
