// The argument-text splitter, and the quoting that must survive it.
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "engine/ArgumentText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const std::string_view text = in.Rest();

    const std::vector<std::string> args = SplitArgumentText(text);
    std::string rebuilt;
    for (const std::string& arg : args) {
        FUZZ_CHECK(arg.size() <= text.size());
        rebuilt += ' ' + QuoteArgument(arg);
    }
    // Quoted and joined again, the arguments split back to themselves.
    FUZZ_CHECK(SplitArgumentText(rebuilt) == args);
    // Any text at all, quoted, is one argument.
    const std::vector<std::string> one = SplitArgumentText(QuoteArgument(text));
    FUZZ_CHECK(one.size() == 1 && one.front() == text);
    return 0;
}
