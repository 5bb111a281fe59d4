// dvdauthor's output as dvdimage reads it for progress, and the -v options it passes on.
#include <string>

#include "DvdImage.h"
#include "FuzzInput.h"
#include "ToolOutput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const std::string_view output = in.Rest();

    ReadToolOutput(output, static_cast<uint32_t>(size), [](std::string_view line) {
        FUZZ_CHECK(!line.empty() && line.find_first_of("\r\n") == std::string_view::npos);
        DvdAuthorProgress progress;
        if (ParseDvdAuthorProgress(line, &progress)) {
            FUZZ_CHECK(progress.stage == 1 || progress.stage == 2);
            FUZZ_CHECK(progress.value >= 0);
            FUZZ_CHECK(progress.stage == 1 || progress.value <= 100);
        }
    });

    // The -v value: picture sizes and empty entries go, the rest stays in order.
    const std::string video = DvdAuthorVideoOptions(output);
    FUZZ_CHECK(video.size() <= output.size());
    FUZZ_CHECK(video.empty() || (video.front() != '+' && video.back() != '+'));
    FUZZ_CHECK(video.find("++") == std::string::npos);
    FUZZ_CHECK(DvdAuthorVideoOptions(video) == video);
    return 0;
}
