// The decoder-script reader over any file head, and the script of any source path read back.
#include <optional>
#include <string>

#include "DecoderScriptInput.h"
#include "FuzzInput.h"
#include "engine/DecoderScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const std::string_view text = in.Rest();

    if (const std::optional<std::string> source = ParseDecoderScript(text)) {
        FUZZ_CHECK(!source->empty());
        FUZZ_CHECK(source->find('\n') == std::string::npos);
        FUZZ_CHECK(source->size() < text.size());
    }
    // The script the window writes names its source exactly.
    const std::string path(text);
    if (!path.empty() && path.find_first_of("\r\n") == std::string::npos) {
        FUZZ_CHECK(ParseDecoderScript(DecoderScript::Text(path)) == path);
    }
    return 0;
}
