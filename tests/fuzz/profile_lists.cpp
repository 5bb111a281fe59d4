// The "{a,b,c}" list values of the profile database.
#include <string>

#include "FuzzInput.h"
#include "profiles/ProfileDatabase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const std::string_view value = in.Rest();
    // A '{' anywhere makes the value a list, even with no closing '}'. All three parsers and
    // SplitListValue must agree on this.
    const bool isList = value.find('{') != std::string_view::npos;

    // Different capacities show how a long list is cut: of ten entries, the first list can hold
    // only eight, and these must equal the first eight of the second.
    TextList<8> shortList;
    TextList<64> longList;
    IntList<16> ints{};
    FUZZ_CHECK(ParseTextList(value, shortList) == (isList ? 1 : 0));
    FUZZ_CHECK(ParseTextList(value, longList) == (isList ? 1 : 0));
    FUZZ_CHECK(ParseIntList(value, ints) == (isList ? 1 : 0));
    for (const std::string& entry : longList) {
        FUZZ_CHECK(entry.size() <= kTextSlotChars);
    }
    // The shorter list holds the first entries of the longer one.
    for (std::size_t i = 0; i < shortList.size(); ++i) {
        FUZZ_CHECK(shortList[i] == longList[i]);
    }
    FUZZ_CHECK(ListLength(shortList) <= ListLength(longList));

    std::vector<std::string_view> entries;
    FUZZ_CHECK(SplitListValue(value, &entries) == isList);
    // A list has at least one entry, even for "{}"; a value that is no list leaves the vector
    // empty.
    FUZZ_CHECK(isList ? !entries.empty() : entries.empty());
    // Stops at the 16 slots of ints, as later entries have no number to compare with.
    for (std::size_t i = 0; i < entries.size() && i < ints.size(); ++i) {
        FUZZ_CHECK(ints[i] == ListIntValue(entries[i]));
        FUZZ_CHECK(entries[i].find_first_of(",}") == std::string_view::npos);
    }
    return 0;
}
