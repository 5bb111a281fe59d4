// The list of file names a second start hands to the running window.
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "platform/FileList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const std::string_view bytes = in.Rest();

    const auto names = DecodeFileList(bytes);
    if (names) {
        std::size_t total = 0;
        for (const std::string& name : *names) {
            FUZZ_CHECK(name.find('\0') == std::string::npos);
            total += name.size() + 1;
        }
        FUZZ_CHECK(total == bytes.size());
        // What was read encodes back to the very bytes.
        const auto again = EncodeFileList(*names);
        FUZZ_CHECK(again && *again == bytes);
    }
    return 0;
}
