/*
 * Checks how colon-separated sub-option lists are read: first which are accepted or refused and
 * with what message, then what accepted settings become in the FFmpeg command. ErrorFor wraps one
 * list in an otherwise minimal run, so the first test sees only the parser's verdict. The second
 * goes on through BuildFfmpegCommand, since negation and repetition show only in the arguments
 * that come out.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ArgumentsTestSupport.h"
#include "EngineArguments.h"
#include "FfmpegCommand.h"

namespace {

// The error for one option and its sub-option list, "" when the run is accepted.
std::string ErrorFor(const std::string& option, const std::string& list) {
    EngineRequest r;
    std::string error;
    const Args args = {"in.avi", option, list, "-o", "o.avi"};
    // Success returns "" whatever error holds, so a refusal must leave a message to be told apart
    // from it.
    return ParseEngineArguments(args, &r, &error) ? "" : error;
}

// What each list accepts besides its mapped keys: the "no" prefix only negates keys read by
// rule, keys a list reads itself keep their own messages, and the keys without an FFmpeg
// counterpart are accepted with any value.
TEST(SubOptionLists, NegationIgnoredKeysAndOwnMessages) {
    struct Case {
        std::string option;
        std::string list;
        std::string error;
    };
    // Messages are compared whole. A missing value leaves the text ending in a colon and a blank,
    // as for lowpassfreq, and an unknown key is named without its value, so nokeyint=3 is reported
    // as nokeyint. The first equals sign parts key from value: me=a=b has the value a=b.
    // VCODEC=MPEG4::VHQ shows that capitals and an empty part are accepted. Neighbouring values
    // pin a limit: for -lameopts br=1024 passes and br=1025 does not.
    const Case cases[] = {
        {"-lavcopts", "notrell:nov4mv:nopsnr", ""},
        {"-lavcopts", "novhq", "unknown -lavcopts sub-option: novhq"},
        {"-lavcopts", "novbitrate", "unknown -lavcopts sub-option: novbitrate"},
        {"-lavcopts", "nokeyint=3", "unknown -lavcopts sub-option: nokeyint"},
        {"-lavcopts", "vcodec", "-lavcopts vcodec needs a value"},
        {"-lavcopts", "atag=ABCDE", "bad value for -lavcopts atag: ABCDE"},
        {"-lavcopts", "v4mv=2", "bad value for -lavcopts v4mv: 2"},
        {"-lavcopts", "aspect=", ""},
        {"-lavcopts", "VCODEC=MPEG4::VHQ", ""},
        {"-x264encopts", "pass=1", "unsupported -x264encopts sub-option: pass (one pass only)"},
        {"-x264encopts", "threads=-1", "bad value for -x264encopts threads: -1"},
        {"-x264encopts", "nodeblock:turbo=2", ""},
        {"-x264encopts", "me=a=b", "bad value for -x264encopts me: a=b"},
        {"-x264encopts", "nobitrate", "unknown -x264encopts sub-option: nobitrate"},
        {"-xvidencopts", "quant_type=mpeg:nogmc:notrellis", ""},
        {"-xvidencopts", "quant_type=other", "bad value for -xvidencopts quant_type: other"},
        {"-xvidencopts", "noaspect", "unknown -xvidencopts sub-option: noaspect"},
        {"-lameopts", "fast=3:padding:highpassfreq=9", ""},
        {"-lameopts", "nofast", "unknown -lameopts sub-option: nofast"},
        {"-lameopts", "cbr=1", "bad value for -lameopts cbr: 1"},
        {"-lameopts", "preset=321", "bad value for -lameopts preset: 321"},
        {"-lameopts", "br=1024:mode=3:lowpassfreq=0", ""},
        {"-lameopts", "br=1025", "bad value for -lameopts br: 1025"},
        {"-lameopts", "mode=-1", "bad value for -lameopts mode: -1"},
        {"-lameopts", "lowpassfreq=-1", "bad value for -lameopts lowpassfreq: -1"},
        {"-lameopts", "lowpassfreq", "bad value for -lameopts lowpassfreq: "},
        {"-faacopts", "br=0", "bad value for -faacopts br: 0"},
        {"-mpegopts", "muxrate=0", "bad value for -mpegopts muxrate: 0"},
        {"-mpegopts", "muxrate=+9:vaspect=16/9", ""},
        {"-mpegopts", "vaspect=wide", "bad value for -mpegopts vaspect: wide"},
        {"-xvidencopts", "aspect", "bad value for -xvidencopts aspect: "},
        {"-faacopts", "tns:raw=1:mpeg=4", ""},
        {"-faacopts", "mpeg=3", "bad value for -faacopts mpeg: 3"},
        {"-faacopts", "notns", "unknown -faacopts sub-option: notns"},
        {"-mpegopts", "noskip:tsaf:vbitrate=5000:vdelay=0.5", ""},
        {"-mpegopts", "vwidth=wide", "bad value for -mpegopts vwidth: wide"},
        {"-mpegopts", "vheight", "bad value for -mpegopts vheight: "},
        {"-mpegopts", "nodrop", "unknown -mpegopts sub-option: nodrop"},
        {"-mpegopts", "format", "unknown -mpegopts format: "},
        {"-lavfopts", "delay=1:preload", ""},
        {"-lavfopts", "nodelay", "unknown -lavfopts sub-option: nodelay"},
        {"-lavfopts", "format", "unknown -lavfopts format: "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorFor(c.option, c.list), c.error) << c.option << " " << c.list;
    }
}

// A negated key read by rule takes its opposite value; a later setting replaces an earlier one.
TEST(SubOptionLists, NegatedAndRepeatedKeys) {
    // The x264 list sets two things twice: cabac then nocabac ends as 0, and ref=2 then frameref=4
    // ends as ref=4, since both names set one key. The trell pair goes to the other encoder's list
    // on purpose.
    const Args cmd = BuildFfmpegCommand(MustParse({"in.avi", "-ovc", "x264", "-x264encopts",
                                                   "cabac:nocabac:ref=2:frameref=4:global_header",
                                                   "-lavcopts", "trell:notrell", "-o", "o.mkv"}),
                                        {}, "/t/o.mkv");
    EXPECT_EQ(ValueOf(cmd, "-x264-params"), "cabac=0:ref=4");
    // global_header stands in the x264 list but comes out as an FFmpeg flag, so the exact match
    // above also proves that it is kept out of the x264 parameters.
    EXPECT_EQ(ValueOf(cmd, "-flags"), "+global_header");
    EXPECT_EQ(ValueOf(cmd, "-trellis"), "<absent>");  // lavc settings do not reach x264
}

}  // namespace
