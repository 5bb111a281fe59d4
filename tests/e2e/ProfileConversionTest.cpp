// Every shipped profile converts real clips through the real engine, with the argument text the
// window builds and the block it fills, and each output is measured against what the profile's
// device or disc standard accepts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ArgumentText.h"
#include "engine/CommandLine.h"
#include "engine/DecoderScript.h"
#include "engine/EngineBlock.h"
#include "engine/EngineRunner.h"
#include "engine/Joining.h"
#include "engine/OutputNaming.h"
#include "platform/MessagePort.h"
#include "platform/SharedMemory.h"
#include "profiles/FormatGroups.h"
#include "profiles/ProfileDatabase.h"
#include "support/FakePrompter.h"
#include "support/MediaTools.h"
#include "support/OutputCheck.h"
#include "support/ProfileLimits.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Searched for as substrings, so longer words bring the shorter ones along: a name with "svcdimg"
// also holds "vcd", "img" and "vcdimg", and its row in the limits table has to list all four.
const char* const kClassWords[] = {"avi",    "vcd",     "dvd",    "img",
                                   "vcdimg", "svcdimg", "dvdimg", "original"};

std::string ProgramDir() {
    const char* dir = std::getenv("PROGRAM_DIR");
    return dir != nullptr ? dir : ".";
}

ProfileTable LoadShipped() {
    TempDir dir;
    ProfileTable table;
    std::string error;
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void. After a failed load the table is returned as it stands.
    EXPECT_EQ(LoadProfiles(ProgramDir() + "/dsp_data.dll", dir / "copy.bin", table, &error), 1)
        << error;
    return table;
}

const ProfileTable& Shipped() {
    // Loaded once per process; the record pointers FindProfile hands out point into this table and
    // stay valid for the whole run.
    static const ProfileTable table = LoadShipped();
    return table;
}

// What Probe does not tell: the MP4 brand and the video profile and level.
struct Extra {
    std::string brand, profile;
    int level = 0;
};
Extra ProbeExtra(const std::string& path) {
    const std::string out =
        RunAndRead({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                    "stream=profile,level:format_tags=major_brand", "-of", "default=nw=1", path});
    Extra e;
    std::istringstream in(out);
    // Reads key=value lines in whatever order they come. The substr offsets are the lengths of the
    // prefixes, 8, 6 and 16, and must change with them. A key that is not printed leaves its
    // default: an empty text, or level 0.
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("profile=", 0) == 0) {
            e.profile = line.substr(8);
        } else if (line.rfind("level=", 0) == 0) {
            e.level = std::atoi(line.c_str() + 6);
        } else if (line.rfind("TAG:major_brand=", 0) == 0) {
            e.brand = line.substr(16);
        }
    }
    return e;
}

int CountFrames(const std::string& path) {
    // Counts frames by decoding the stream instead of trusting the container's header. No output
    // gives 0, which the join test reports as a failure.
    return std::atoi(
        RunAndRead({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames",
                    "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path})
            .c_str());
}

// "320x240" -> 320, 240; false for anything else.
bool ParseSize(const std::string& text, int* w, int* h) {
    char tail = 0;
    // The extra %c catches trailing text: "320x240" fills two fields and passes, "320x240p" fills
    // three and "Source" none. On failure w and h may already have been written.
    return std::sscanf(text.c_str(), "%dx%d%c", w, h, &tail) == 2;
}

struct Clip {
    std::string path;
    SourceItem item;
    bool audio = true;
};

// Plays the window's event loop: drains the port.
struct DrainPump : EventPump {
    MessagePort& port;
    explicit DrainPump(MessagePort& p) : port(p) {}
    void PumpMessages() override { port.Drain(); }
};

class ProfileConversionTest : public ::testing::TestWithParam<Limits> {
protected:
    TempDir runtime, work;
    // Names both the shared memory and the message port, and is passed to the engine in its
    // arguments. The process id keeps test processes running at the same time apart.
    std::string blockName = "Profile_Test_" + std::to_string(::getpid());
    SharedMemory memory;
    MessagePort port;
    FakePrompter prompter;
    // Points into memory and does not own it; null until SetUp has created the segment.
    EngineBlock* block = nullptr;
    Clip standard, wide, silent;  // 4:3, 16:9, 4:3 without sound
    // Shared by Convert, Join and Author, which raise it before use, so their numbered folders do
    // not repeat within a test.
    int runs = 0;

    void SetUp() override {
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        // The engine's own temporary files stay in the test's folder too.
        ::setenv("TMPDIR", runtime.path().c_str(), 1);
        ASSERT_EQ(memory.Create(blockName, EngineBlock::kSize), 1);
        block = static_cast<EngineBlock*>(memory.Data());
        // The same 4242 goes into notifyWindow in PrepareBlock; the two have to agree, as the
        // block names the window to notify.
        ASSERT_TRUE(port.Bind(blockName, 4242));
        standard = MakeSource("standard.avi", 192, 144, true);
        wide = MakeSource("wide.avi", 256, 144, true);
        silent = MakeSource("silent.avi", 192, 144, false);
    }

    Clip MakeSource(const std::string& name, int width, int height, bool audio) {
        Clip c;
        c.path = work / name;
        c.audio = audio;
        EXPECT_TRUE(
            MakeClip(c.path, {.seconds = 1,
                              .width = width,
                              .height = height,
                              .rate = 25,
                              .audio = audio,
                              .extra = {"-c:v", "mpeg4", "-c:a", "libmp3lame", "-ac", "2"}}));
        // As the identification fills it.
        const MediaFacts f = Probe(c.path);
        c.item.path = c.path;
        // Rounded to whole seconds, so a container that reports 1.04 still gives 1. The end time
        // follows it, and end minus start is the total Convert passes to the engine.
        c.item.duration = static_cast<uint32_t>(std::lround(f.duration));
        c.item.endTime = static_cast<int32_t>(c.item.duration);
        c.item.videoCodec = f.videoCodec;
        c.item.audioCodec = f.audioCodec;
        c.item.width = f.width;
        c.item.height = f.height;
        c.item.frameRate = f.frameRate;
        c.item.sampleRate = f.sampleRate;
        c.item.channels = f.channels;
        return c;
    }

    void PrepareBlock(int32_t totalSeconds) {
        // Clears what the previous run left, so this has to come before the fields are filled.
        // Status starts as failed: an engine that dies without reporting is then counted as a
        // failure and not as the last run's success.
        std::memset(static_cast<void*>(block), 0, EngineBlock::kSize);
        block->notifyWindow = 4242;
        WriteAbortRequest(*block, 0);
        block->convertMode = 1;
        block->status = EngineBlock::kStatusFailed;
        block->cpuUsage = 0;
        block->totalSeconds = totalSeconds;
    }

    // Runs the engine as the window's runner does; "" on success, else what went wrong.
    std::string RunEngine(const std::string& text, int32_t totalSeconds,
                          const std::string& output) {
        PrepareBlock(totalSeconds);
        DrainPump pump(port);
        EngineRunner runner(prompter, pump, "converter");
        if (runner.StartTool(ProgramDir() + "/rav", text) != 1) {
            return "the engine did not start";
        }
        // Status and output are read only after the wait. Both are required, since a good status
        // without a file, or a file from a run that failed, is no success.
        runner.WaitForTool(50);
        if (block->status != EngineBlock::kStatusOk || !fs::exists(output)) {
            return "the engine failed (status " + std::to_string(block->status) + ") on:" + text;
        }
        return "";
    }

    // Converts one clip into a fresh folder; the output's path, or "" after a failure.
    std::string Convert(const ProfileRecord& p, const Clip& clip, const ProfileChoice& choice) {
        // Keep the trailing slash: the paths below are made by plain concatenation.
        const std::string folder = work / ("run" + std::to_string(++runs) + "/");
        fs::create_directories(folder + "temp");
        const std::string output = MakeOutputName(p, clip.path, folder, folder + "temp/");
        const DecoderScript script(work.path(), "https://example.com/order");
        const EngineArgumentsInput in{clip.item,
                                      p,
                                      choice,
                                      8,
                                      1,
                                      false,
                                      blockName,
                                      0,
                                      0,
                                      output,
                                      OutputExtension(p, clip.path),
                                      work.path()};
        const std::string text = BuildEngineArguments(in, script, prompter, "converter");
        const std::string problem =
            RunEngine(text, clip.item.endTime - clip.item.startTime, output);
        // A failure is recorded but does not stop the test. The empty path returned then fails
        // Check at its first assertion and makes Author return at once, and the remaining runs go
        // on.
        EXPECT_EQ(problem, "");
        EXPECT_TRUE(prompter.shown.empty());
        return problem.empty() ? output : "";
    }

    // Joins two pieces of one output as the joiner edition's join step does.
    std::string Join(const ProfileRecord& p, const std::string& piece, const Clip& clip) {
        const std::string folder = work / ("join" + std::to_string(++runs) + "/");
        fs::create_directories(folder);
        const std::string extension = OutputExtension(p, clip.path);
        const std::string output = folder + "joined" + extension;
        std::string text = " -sfm " + BlockNameArgument(blockName) + " " +
                           JoinOptions(p, ProfileChoice{}, extension) + " -o " +
                           QuoteArgument(output);
        // The same one-second piece is copied twice under ordered names and passed in that order,
        // which is why the total below is 2 seconds.
        for (const char* n : {"001", "002"}) {
            fs::copy_file(piece, folder + n + extension);
            text += " " + QuoteArgument(folder + n + extension);
        }
        const std::string problem = RunEngine(text, 2, output);
        EXPECT_EQ(problem, "");
        return problem.empty() ? output : "";
    }

    // Measures one output against the limits and against what the chosen entries say. A joined
    // output's rate is not measured: copied pieces leave the container without an even one.
    void Check(const ProfileRecord& p, const std::string& output, const Clip& clip,
               const ProfileChoice& choice, bool defaults, bool joined = false) {
        const Limits& lim = GetParam();
        SCOPED_TRACE(output);
        ASSERT_FALSE(output.empty());
        const MediaFacts f = Probe(output);
        const Extra x = ProbeExtra(output);
        EXPECT_EQ(f.container, lim.format);
        // rfind at position 0 is a prefix test, so an empty brand in the limits accepts any file,
        // including one whose container has no brand.
        EXPECT_EQ(x.brand.rfind(lim.brand, 0), 0u) << x.brand;
        const double seconds = joined ? 2 : 1;
        EXPECT_NEAR(f.duration, seconds, 0.35 * seconds);

        EXPECT_TRUE(lim.video.count(f.videoCodec)) << f.videoCodec;
        if (const auto it = lim.videoProfiles.find(f.videoCodec); it != lim.videoProfiles.end()) {
            EXPECT_TRUE(it->second.count(x.profile)) << f.videoCodec << " " << x.profile;
        }
        // ffprobe gives the level times ten, so 4.1 reads as 41, and the limit uses the same
        // scale. A limit of 0 means no level check.
        if (f.videoCodec == "h264" && lim.maxH264Level > 0) {
            EXPECT_LE(x.level, lim.maxH264Level);
        }
        EXPECT_LE(f.width, lim.maxWidth);
        EXPECT_LE(f.height, lim.maxHeight);
        // The margin absorbs rounding in rates such as 30000/1001, which is 29.97003 and not
        // 29.97. This ceiling holds for joined outputs too, although rateIs skips them.
        EXPECT_LE(f.frameRate, lim.maxFps + 0.01);
        auto rateIs = [&](double expected, const std::string& what) {
            if (!joined) {
                EXPECT_NEAR(f.frameRate, expected, 0.01) << what;
            }
        };

        const Disc disc = lim.disc;
        if (disc != Disc::None) {
            // For discs the TV type picks the size and rate, and the size and frame choices are
            // ignored. The profile's lists are indexed by the same number, so their entries have
            // to stand in TV type order, as the standard's arrays do.
            const DiscStandard& norm = kDiscStandards.at(disc);
            const int tv = choice.video_tvtype;
            EXPECT_EQ(f.width, norm.width[tv]);
            EXPECT_EQ(f.height, norm.height[tv]);
            rateIs(norm.fps[tv], "TV type " + std::to_string(tv));
            // The Advanced dialog shows these entries for the TV type.
            int w = 0, h = 0;
            EXPECT_TRUE(ParseSize(ListEntry(p.video_size, tv), &w, &h));
            EXPECT_EQ(w, f.width);
            EXPECT_EQ(h, f.height);
            rateIs(std::atof(ListEntry(p.video_frame, tv).c_str()), ListEntry(p.video_frame, tv));
        } else {
            // An entry takes one of three forms: "Source" keeps the clip's size, a text starting
            // with "Custom" uses the choice's own numbers, and the rest must read as width x
            // height. An entry that fits none of them fails here.
            const std::string& size = ListEntry(p.video_size, choice.video_size);
            int w = 0, h = 0;
            if (size == "Source") {
                w = clip.item.width;
                h = clip.item.height;
            } else if (size.rfind("Custom", 0) == 0) {
                w = choice.custom_width;
                h = choice.custom_height;
            } else {
                EXPECT_TRUE(ParseSize(size, &w, &h)) << size;
            }
            EXPECT_EQ(f.width, w) << size;
            EXPECT_EQ(f.height, h) << size;
            const std::string& frame = ListEntry(p.video_frame, choice.video_frame);
            const double fps = frame == "Source" ? clip.item.frameRate : std::atof(frame.c_str());
            rateIs(fps, frame);
            // Ties the profile's first entries to the limits table, so a changed default has to be
            // changed in both. A 0 in the table means the source's value: the wide clip then has
            // to come out 256 wide.
            if (defaults) {
                EXPECT_EQ(f.width, lim.width > 0 ? lim.width : clip.item.width);
                EXPECT_EQ(f.height, lim.height > 0 ? lim.height : clip.item.height);
                rateIs(lim.fps > 0 ? lim.fps : clip.item.frameRate, "default");
            }
        }

        if (!clip.audio) {
            // A silent track of the profile's own sound format; a kept copy has none.
            if (IsKeepFormatProfile(p.profile_shortname)) {
                EXPECT_EQ(f.audioCodec, "");
            } else {
                EXPECT_TRUE(lim.audio.count(f.audioCodec)) << f.audioCodec;
            }
            return;
        }
        EXPECT_TRUE(lim.audio.count(f.audioCodec)) << f.audioCodec;
        EXPECT_TRUE(lim.rates.count(f.sampleRate)) << f.sampleRate;
        EXPECT_EQ(f.channels, 2);
        const std::string& sample = ListEntry(p.audio_sample, choice.audio_sample);
        // A kept format carries the source's sound over, so its rate is not compared with the list
        // entry.
        if (!IsKeepFormatProfile(p.profile_shortname)) {
            EXPECT_EQ(f.sampleRate, std::atoi(sample.c_str())) << sample;
        }
        if (defaults) {
            EXPECT_EQ(f.sampleRate, lim.rate > 0 ? lim.rate : clip.item.sampleRate);
        }
        if (disc != Disc::None) {
            EXPECT_EQ(f.sampleRate, kDiscStandards.at(disc).rate);
        }
    }

    // Disc outputs must go through the authoring tool of their disc.
    void Author(const std::string& output, int tvType, bool joined = false) {
        if (output.empty()) {
            return;
        }
        const std::string folder = work / ("disc" + std::to_string(++runs));
        const Disc disc = GetParam().disc;
        // Known gaps: the engine has no option for FFmpeg's SVCD scan offsets; copied pieces
        // keep their own clocks.
        std::vector<std::string> known;
        if (disc == Disc::Svcd) {
            known.emplace_back("contained no scan information");
        }
        if (joined) {
            known.emplace_back("Video PTS does not line up on a multiple of a field");
        }
        // Callers hand over outputs of every profile; those that belong to no disc pass through
        // without a check.
        switch (disc) {
            case Disc::Dvd:
                EXPECT_EQ(AuthorDvd(output, tvType, folder, known), "");
                break;
            case Disc::Vcd:
            case Disc::Svcd:
                EXPECT_EQ(AuthorVideoCd(output, disc == Disc::Svcd, folder, known), "");
                break;
            case Disc::None:
                break;
        }
    }
};

const ProfileRecord* FindProfile(const std::string& shortname) {
    for (const ProfileRecord& r : Shipped().records) {
        if (r.profile_shortname == shortname) {
            return &r;
        }
    }
    return nullptr;
}

TEST_P(ProfileConversionTest, ConvertsWithinItsLimits) {
    const ProfileRecord* found = FindProfile(GetParam().shortname);
    ASSERT_NE(found, nullptr) << GetParam().shortname << " is not shipped";
    const ProfileRecord& p = *found;

    // Every quality with the other choices at their defaults; quality 0 is the default run.
    std::string first;
    // With an empty quality list nothing runs here, first stays empty and the join at the end is
    // skipped.
    for (int q = 0; q < ListLength(p.video_quality); ++q) {
        ProfileChoice choice;
        choice.video_quality = q;
        const std::string out = Convert(p, standard, choice);
        Check(p, out, standard, choice, true);
        Author(out, 0);
        if (q == 0) {
            first = out;
        }
    }
    for (const Clip* clip : {&wide, &silent}) {
        const std::string out = Convert(p, *clip, ProfileChoice{});
        Check(p, out, *clip, ProfileChoice{}, true);
        Author(out, 0);
    }
    if (GetParam().disc != Disc::None) {
        ProfileChoice pal;
        pal.video_tvtype = 1;
        const std::string out = Convert(p, standard, pal);
        Check(p, out, standard, pal, true);
        Author(out, 1);
    }

    // Every other entry of every list at least once, in as few runs as the longest list needs.
    const bool disc = IsDiscProfile(p.profile_shortname);
    // Zero length for the size and frame lists of disc profiles pins those choices to entry 0,
    // since the TV type decides them. The order here is the order of the indexes used in the loop.
    const int lengths[] = {ListLength(p.video_codec),
                           disc ? 0 : ListLength(p.video_size),
                           disc ? 0 : ListLength(p.video_frame),
                           ListLength(p.video_aspect),
                           ListLength(p.video_tvtype),
                           ListLength(p.audio_codec),
                           ListLength(p.audio_quality),
                           ListLength(p.audio_sample)};
    const int sweep = *std::max_element(std::begin(lengths), std::end(lengths));
    // Wraps short lists around and returns 0 for an empty one, which would otherwise mean a modulo
    // by zero.
    auto at = [](int i, int length) { return length > 0 ? i % length : 0; };
    // Starts at 1 because the runs above covered entry 0 of every list. With lists of 7 and 3
    // entries, i goes from 1 to 6 and the shorter list takes 1, 2, 0, 1, 2, 0.
    for (int i = 1; i < sweep; ++i) {
        ProfileChoice c;
        c.video_codec = at(i, lengths[0]);
        c.video_size = at(i, lengths[1]);
        c.video_frame = at(i, lengths[2]);
        c.video_aspect = at(i, lengths[3]);
        c.video_tvtype = at(i, lengths[4]);
        c.audio_codec = at(i, lengths[5]);
        c.audio_quality = at(i, lengths[6]);
        c.audio_sample = at(i, lengths[7]);
        c.video_letterbox = i % 2;
        c.custom_width = 320;
        c.custom_height = 240;
        const Clip& clip = i % 2 ? wide : standard;
        SCOPED_TRACE("sweep " + std::to_string(i));
        const std::string out = Convert(p, clip, c);
        Check(p, out, clip, c, false);
        Author(out, c.video_tvtype);
    }

    // The joiner edition joins pieces made with the same choices; images are never joined.
    if (!IsDiscImageProfile(p.profile_shortname) && !first.empty()) {
        const std::string joined = Join(p, first, standard);
        Check(p, joined, standard, ProfileChoice{}, true, true);
        // Re-encoding joins may repeat a frame or two where a piece's sound runs longer.
        const int pieceFrames = CountFrames(first);
        EXPECT_GT(pieceFrames, 0);
        // Ten percent either way: pieces of 25 frames have to join into 45 to 55.
        EXPECT_NEAR(CountFrames(joined), 2 * pieceFrames, 0.1 * 2 * pieceFrames);
        Author(joined, 0, true);
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, ProfileConversionTest, ::testing::ValuesIn(kLimits),
                         [](const ::testing::TestParamInfo<Limits>& info) {
                             std::string name = info.param.shortname;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(ShippedProfileTable, NamesEveryShippedProfileOnce) {
    std::multiset<std::string> shipped, tabled;
    for (const ProfileRecord& r : Shipped().records) {
        shipped.insert(r.profile_shortname);
    }
    for (const Limits& l : kLimits) {
        tabled.insert(l.shortname);
    }
    // Multisets keep repeats, so this catches a name missing on either side or listed a different
    // number of times. A name doubled in both would still compare equal; the size check on the
    // next line catches that.
    EXPECT_EQ(shipped, tabled);
    EXPECT_EQ(std::set<std::string>(shipped.begin(), shipped.end()).size(), shipped.size());
}

TEST(ShippedProfileTable, ShortNamesHoldOnlyTheirClassWordsAndOneGroup) {
    for (const Limits& l : kLimits) {
        const std::string s = l.shortname;
        std::set<std::string> held;
        for (const char* word : kClassWords) {
            if (s.find(word) != std::string::npos) {
                held.insert(word);
            }
        }
        EXPECT_EQ(held, l.classes) << s;
        std::vector<std::string> groups;
        for (const FormatGroup& g : kFormatGroups) {
            // The prefix is looked for anywhere in the name and then required at the start, so a
            // group's prefix in the middle of another name fails. The comparison below also fails
            // a name that fits no group or two of them.
            if (s.find(g.prefix) != std::string::npos) {
                groups.emplace_back(g.label);
                EXPECT_EQ(s.rfind(g.prefix, 0), 0u) << s;  // the prefix leads
            }
        }
        EXPECT_EQ(groups, std::vector<std::string>{l.group}) << s;
        // The conversion test uses both the table's disc and IsDiscProfile to choose its checks,
        // so the two have to agree.
        EXPECT_EQ(l.disc != Disc::None, IsDiscProfile(s)) << s;
    }
}

}  // namespace
