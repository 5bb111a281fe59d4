/*
 * Checks how output, piece and temp names are chosen, how much temporary space a disc image needs,
 * where the temp folder goes and how the mount table is read. Names are tested against real files
 * in TempDir folders, since a name counts as taken when the file exists. PrepareOutputAndTemp runs
 * in a fixture whose file systems are made up, so free space and devices can be set while folders
 * are really created and deleted. It makes the output folder, picks a drive for the temp folder,
 * takes the hold on it, empties it and hands back its path and lock.
 */
#include "engine/OutputNaming.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/PathUtils.h"
#include "support/FakePrompter.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

ProfileRecord Profile(const std::string& shortname, const std::string& extension) {
    ProfileRecord p;
    p.profile_shortname = shortname;
    p.file_extname = extension;
    return p;
}

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        names.push_back(e.path().filename().string());
    }
    return names;
}

// Only the last path component counts: the dot in /v.d does not make an extension for clip. A
// leading dot belongs to the base, a trailing one is the extension ".", and a backslash is an
// ordinary character.
TEST(OutputNamingTest, BaseAndExtensionOfTheFileNameOnly) {
    const struct {
        const char* path;
        const char* base;
        const char* extension;
    } cases[] = {
        {"/v/a.b.avi", "a.b", ".avi"},         {"/v.d/clip", "clip", ""},
        {"clip.mkv", "clip", ".mkv"},          {"/v/.hidden", ".hidden", ""},
        {"/v/.hidden.avi", ".hidden", ".avi"}, {"/v/name.", "name", "."},
        {"/v\\x.y/b\\c", "b\\c", ""},          {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileBaseName(c.path), c.base) << c.path;
        EXPECT_EQ(FileExtension(c.path), c.extension) << c.path;
    }
}

TEST(OutputNamingTest, OutputNameIsTheFirstFreeOne) {
    const struct {
        const char* shortname;
        const char* extension;
        const char* source;
        std::vector<std::string> present;
        const char* expected;
    } cases[] = {
        {"generic-mp4", ".mp4", "/videos/clip.avi", {"clip.mp4", "clip_1.mp4"}, "clip_2.mp4"},
        {"generic-mp4", ".mp4", "/videos/clip.avi", {"clip.mp4", "clip_2.mp4"}, "clip_1.mp4"},
        {"generic-mp4", ".mp4", "/videos/clip.avi", {"clip.avi", "clip_1.mp4"}, "clip.mp4"},
        {"generic-mp4", ".mp4", "/v.d/a.b.avi", {}, "a.b.mp4"},
        {"generic-mp4", ".mp4", "/v.d/noext", {"noext.mp4"}, "noext_1.mp4"},
        {"original", ".*", "/videos/clip.mkv", {}, "clip.mkv"},
        {"original", ".*", "/videos/clip.mkv", {"clip.mkv"}, "clip_1.mkv"},
        {"original2", ".avi", "/videos/clip.mkv", {}, "clip.avi"},
        // The shipped keep-format profile sits in a device group and has no extension of its own.
        {"generic-original", ".*", "/videos/clip.mkv", {}, "clip.mkv"},
        {"generic-original", "", "/videos/clip.webm", {}, "clip.webm"},
    };
    for (const auto& c : cases) {
        TempDir out;
        for (const auto& name : c.present) {
            WriteFile(out / name, "x");
        }
        // The temp folder plays no part for these profiles, so a path that does not exist will do.
        EXPECT_EQ(MakeOutputName(Profile(c.shortname, c.extension), c.source, out.path(),
                                 "/nonexistent/"),
                  out / c.expected)
            << c.shortname << " " << c.source;
    }
}

TEST(OutputNamingTest, ImageProfilesNumberTemporaryFiles) {
    const struct {
        const char* shortname;
        const char* extension;
    } cases[] = {{"disc-vcdimg", ".mpg"}, {"disc-svcdimg", ".mpg"}, {"disc-dvdimg", ".vob"}};
    for (const auto& c : cases) {
        TempDir out, temp;
        // .xyz shows that the piece's extension comes from the kind of disc and not from the
        // profile.
        const ProfileRecord profile = Profile(c.shortname, ".xyz");
        const std::string first = MakeOutputName(profile, "/v/clip.avi", out.path(), temp.path());
        EXPECT_EQ(first, temp / (std::string("001") + c.extension));
        WriteFile(first, "x");
        EXPECT_EQ(MakeOutputName(profile, "/v/clip.avi", out.path(), temp.path()),
                  temp / (std::string("002") + c.extension));
    }
}

// Pieces made at once are named up front: the names the loop would take one after another.
TEST(OutputNamingTest, NumberedPiecesAreTheNamesTheLoopTakesInTurn) {
    for (const char* shortname : {"disc-vcdimg", "disc-svcdimg", "disc-dvdimg"}) {
        TempDir out, temp;
        const ProfileRecord profile = Profile(shortname, ".xyz");
        for (int n = 1; n <= 4; ++n) {
            const std::string piece =
                NumberedTempName(temp.path(), n, DiscPieceExtension(shortname));
            EXPECT_EQ(MakeOutputName(profile, "/v/clip.avi", out.path(), temp.path()), piece)
                << shortname << " " << n;
            // Taking the name makes the next MakeOutputName move on to n + 1; without this file it
            // would return the same piece again.
            WriteFile(piece, "x");
        }
    }
}

TEST(OutputNamingTest, NumbersGrowPastThreeDigits) {
    TempDir temp;
    for (int n = 1; n <= 999; ++n) {
        char name[16];
        // %03d sets a minimum width, so 999 is followed by 1000 and no number is cut. An empty
        // file is enough to occupy its name.
        std::snprintf(name, sizeof name, "%03d.vob", n);
        WriteFile(temp / name, "");
    }
    EXPECT_EQ(MakeOutputName(Profile("disc-dvdimg", ".vob"), "/v/a.avi", "/o/", temp.path()),
              temp / "1000.vob");
}

TEST(OutputNamingTest, JoinPiecesAndJoinedFile) {
    TempDir out, temp;
    const ProfileRecord keep = Profile("generic-original", ".*");
    const ProfileRecord avi = Profile("generic-avi", ".avi");
    const std::string first = "/v.x/first.part.mkv";
    EXPECT_EQ(OutputExtension(keep, first), ".mkv");
    EXPECT_EQ(OutputExtension(keep, "/v.x/noext"), "");
    EXPECT_EQ(OutputExtension(avi, first), ".avi");

    EXPECT_EQ(MakeJoinPieceName(keep, first, temp.path()), temp / "001.mkv");
    WriteFile(temp / "001.mkv", "x");
    // Only the full name counts as taken, not the number: 002.avi leaves 002.mkv free, and 001.mkv
    // leaves 001.avi free.
    WriteFile(temp / "002.avi", "x");
    EXPECT_EQ(MakeJoinPieceName(keep, first, temp.path()), temp / "002.mkv");
    EXPECT_EQ(MakeJoinPieceName(avi, first, temp.path()), temp / "001.avi");

    // The joined file is named after the first source, with the usual _1, _2 for names already
    // present.
    EXPECT_EQ(MakeJoinOutputName(avi, first, out.path()), out / "first.part.avi");
    WriteFile(out / "first.part.avi", "x");
    WriteFile(out / "first.part_1.avi", "x");
    EXPECT_EQ(MakeJoinOutputName(avi, first, out.path()), out / "first.part_2.avi");
    EXPECT_EQ(MakeJoinOutputName(keep, first, out.path()), out / "first.part.mkv");
}

// For a DVD image the need is gauge x 4435 x 2 / capacity, rounded down: 90 x 4435 x 2 / 120 =
// 6652.5 gives 6652. The VCD and SVCD figures fit 750 in place of 4435: 35 x 750 x 2 / 70 = 750. A
// gauge or capacity of zero gives 0, which also avoids dividing by zero. The last case exceeds 32
// bits, so the product has to be taken in 64.
TEST(OutputNamingTest, RequiredSpace) {
    const struct {
        const char* shortname;
        int gauge, capacity;
        int64_t required;
    } cases[] = {
        {"disc-dvdimg", 90, 120, 6652}, {"disc-vcdimg", 74, 74, 1500},
        {"disc-svcdimg", 35, 70, 750},  {"disc-dvdimg", 0, 120, 0},
        {"disc-dvdimg", 90, 0, 0},      {"disc-dvdimg", 2000000000, 1, 17740000000000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RequiredTempSpaceMB(Profile(c.shortname, ".mpg"), c.gauge, c.capacity),
                  c.required)
            << c.shortname << " " << c.gauge << "/" << c.capacity;
    }
}

struct FakeFileSystems : FileSystems {
    FileSystemInfo output;
    std::vector<FileSystemInfo> block;
    // Ignores the path: any folder seems to lie on the output drive.
    FileSystemInfo Holding(const std::string&) const override { return output; }
    std::vector<FileSystemInfo> BlockFileSystems() const override { return block; }
};

class PrepareTest : public ::testing::Test {
protected:
    TempDir tmp;
    // Uses tmp in its initialiser, so it has to be declared after it.
    std::string out = tmp / "Videos/Out/";
    FakeFileSystems fileSystems;
    FakePrompter prompter;
    // A marker value: a call that fails or needs no temp folder must leave it alone.
    std::string tempFolder = "unchanged";
    // Belongs to the fixture, so the hold lasts beyond the call that took it.
    FolderLock tempLock;

    void SetUp() override { fileSystems.output = {"/media/usb", 7, 100000, true}; }
    int Prepare(const ProfileRecord& profile, bool joiner, int gauge = 90, int capacity = 120) {
        return PrepareOutputAndTemp(profile, out, joiner, gauge, capacity, fileSystems, prompter,
                                    "Converter", tempFolder, tempLock);
    }
    void ExpectOnlyMessage(const std::string& text, Prompter::Buttons buttons) {
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].text, text);
        EXPECT_EQ(prompter.shown[0].title, "Converter");
        EXPECT_EQ(prompter.shown[0].buttons, buttons);
        EXPECT_EQ(prompter.shown[0].icon, buttons == Prompter::Buttons::YesNo
                                              ? Prompter::Icon::Question
                                              : Prompter::Icon::None);
    }
};

TEST_F(PrepareTest, ConverterEditionWithOrdinaryProfileMakesOnlyTheOutputFolder) {
    EXPECT_EQ(Prepare(Profile("generic-avi", ".avi"), false), 1);
    EXPECT_TRUE(FolderExists(out));
    EXPECT_TRUE(Entries(out).empty());
    EXPECT_EQ(tempFolder, "unchanged");
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(PrepareTest, OutputFolderThatCannotBeMade) {
    WriteFile(tmp / "file", "x");
    // A regular file stands where a parent folder is needed, so the path cannot be made.
    out = tmp / "file/Out/";
    EXPECT_EQ(Prepare(Profile("generic-avi", ".avi"), true), 0);
    ExpectOnlyMessage("Create output directory failed!\nPlease change output directory!",
                      Prompter::Buttons::Ok);
    EXPECT_EQ(tempFolder, "unchanged");
}

TEST_F(PrepareTest, JoinerEditionEmptiesALeftoverTempFolder) {
    const std::string leftover = out + "__tempFolder__/";
    ASSERT_TRUE(MakeFolderPath(leftover + "deep/er/"));
    WriteFile(leftover + "001.avi", "old");
    WriteFile(out + "kept.avi", "mine");
    EXPECT_EQ(Prepare(Profile("generic-avi", ".avi"), true), 1);
    EXPECT_EQ(tempFolder, leftover);
    EXPECT_TRUE(FolderExists(leftover));
    EXPECT_TRUE(Entries(leftover).empty());
    EXPECT_EQ(ReadFile(out + "kept.avi"), "mine");
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(PrepareTest, TempFolderThatCannotBeDeleted) {
    // A link to a folder is refused by the deletion, which never follows links.
    ASSERT_TRUE(MakeFolderPath(out));
    ASSERT_TRUE(MakeFolderPath(tmp / "elsewhere/"));
    WriteFile(tmp / "elsewhere/precious", "x");
    fs::create_directory_symlink(tmp / "elsewhere", out + "__tempFolder__");
    EXPECT_EQ(Prepare(Profile("generic-avi", ".avi"), true), 0);
    ExpectOnlyMessage("Fail to delete the temp folder:" + out +
                          "__tempFolder__/\nPlease delete it by yourself then try again.\n",
                      Prompter::Buttons::Ok);
    EXPECT_EQ(ReadFile(tmp / "elsewhere/precious"), "x");
    // A refusal after the hold was taken does not keep other conversions out.
    EXPECT_FALSE(tempLock.held());
}

TEST_F(PrepareTest, TempFolderThatCannotBeCreated) {
    WriteFile(tmp / "notafolder", "x");
    // 6653 MB is more than the 6652 needed but less than twice that, so the other drive is chosen,
    // and its mount point is a plain file in which no folder can be made.
    fileSystems.output.freeMB = 6653;
    fileSystems.block = {{tmp / "notafolder", 9, 100000, true}};
    EXPECT_EQ(Prepare(Profile("disc-dvdimg", ".vob"), false), 0);
    ExpectOnlyMessage(
        "Fail to create the temp folder:" + tmp.path() + "notafolder/__tempFolder__/\n",
        Prompter::Buttons::Ok);
    EXPECT_FALSE(tempLock.held());
}

// With R = 6652, 2R = 13304 MB or more free puts the temp folder beside the output. 6653 and 13303
// send it to another drive if one qualifies, and if not the user is asked. Below R, or with -1 for
// unknown, the user is asked even though disk2 has room; Yes goes beside the output, No ends with
// 0.
TEST_F(PrepareTest, SpaceDecidesWhereTheTempFolderGoes) {
    // DVD image, 90 of 120 minutes: R = 90 x 4435 x 2 / 120 = 6652 MB.
    const std::string makeSure =
        ", then click \"Yes\" button to continue, or click \"No\" button to cancel the job.\n";
    const std::string tooSmall =
        "There is not enough free space on dirive /media/usb.\n\nAbout required space on dirive "
        "/media/usb is 6652 MB.\nFree space on drive /media/usb is 6651 MB.\n\nPlease make sure "
        "there is enough free space on drive /media/usb" +
        makeSure;
    const std::string unknown =
        "There is not enough free space on dirive /media/usb.\n\nAbout required space on dirive "
        "/media/usb is 6652 MB.\nFree space on drive /media/usb is -1 MB.\n\nPlease make sure "
        "there is enough free space on drive /media/usb" +
        makeSure;
    // Asks for 2R = 13304 MB, since the temp folder and the output would share this drive.
    const std::string nowhere =
        "There is not enough free space on drive /media/usb.\nAbout required space on dirive "
        "/media/usb is 13304 MB.\n\nPlease make sure there is enough free space on drive "
        "/media/usb" +
        makeSure;
    // Each of these others is refused: the output's own device, read-only, exactly R free.
    const std::vector<FileSystemInfo> refused = {
        {tmp / "same", 7, 100000, true},
        {tmp / "readonly", 8, 100000, false},
        {tmp / "exact", 9, 6652, true},
    };
    std::vector<FileSystemInfo> withRoom = refused;
    // disk2 comes first and has just over R; disk3 has far more. disk2 is expected, so the first
    // drive that qualifies wins, not the roomiest.
    withRoom.push_back({tmp / "disk2", 10, 6653, true});
    withRoom.push_back({tmp / "disk3", 11, 900000, true});

    enum Where { kNone, kBeside, kDisk2 };
    const struct {
        int64_t free;
        std::vector<FileSystemInfo> others;
        Prompter::Answer answer;
        int result;
        Where where;
        std::string question;
    } cases[] = {
        {13304, withRoom, Prompter::Answer::Yes, 1, kBeside, ""},
        {900000, withRoom, Prompter::Answer::Yes, 1, kBeside, ""},
        {6652, withRoom, Prompter::Answer::Yes, 1, kBeside, ""},
        {6653, withRoom, Prompter::Answer::Yes, 1, kDisk2, ""},
        {13303, withRoom, Prompter::Answer::Yes, 1, kDisk2, ""},
        {13303, refused, Prompter::Answer::Yes, 1, kBeside, nowhere},
        {6653, {}, Prompter::Answer::No, 0, kNone, nowhere},
        {6651, withRoom, Prompter::Answer::Yes, 1, kBeside, tooSmall},
        {6651, withRoom, Prompter::Answer::No, 0, kNone, tooSmall},
        {-1, withRoom, Prompter::Answer::No, 0, kNone, unknown},
    };
    for (const auto& c : cases) {
        // Each case starts without temp folders from earlier ones, or the FolderExists checks
        // below would see a leftover.
        for (const auto& f : withRoom) {
            ASSERT_TRUE(MakeFolderPath(f.mountPoint + "/"));
            fs::remove_all(f.mountPoint + "/__tempFolder__");
        }
        fs::remove_all(out);
        prompter.shown.clear();
        prompter.script = {c.answer};
        tempFolder = "unchanged";
        fileSystems.output.freeMB = c.free;
        fileSystems.block = c.others;
        SCOPED_TRACE(std::to_string(c.free) + " free, " + std::to_string(c.others.size()) +
                     " others");

        // tempLock may still be held from the case before when it is passed in again; the call has
        // to cope with that.
        EXPECT_EQ(Prepare(Profile("disc-dvdimg", ".vob"), false), c.result);
        if (c.question.empty()) {
            EXPECT_TRUE(prompter.shown.empty());
        } else {
            ExpectOnlyMessage(c.question, Prompter::Buttons::YesNo);
        }
        const std::string beside = out + "__tempFolder__/";
        const std::string disk2 = tmp / "disk2/__tempFolder__/";
        EXPECT_EQ(tempFolder, c.where == kBeside  ? beside
                              : c.where == kDisk2 ? disk2
                                                  : std::string("unchanged"));
        EXPECT_EQ(FolderExists(beside), c.where == kBeside);
        EXPECT_EQ(FolderExists(disk2), c.where == kDisk2);
        // Made even if the answer was No, because the output folder comes before the space check.
        EXPECT_TRUE(FolderExists(out));
    }
}

// Two conversions into one folder shared its temp folder: the second emptied the first one's
// pieces, and whichever ended first deleted the folder under the other.
TEST_F(PrepareTest, ATempFolderAnotherBatchHoldsIsRefusedAndLeftAsItIs) {
    const std::string disk2 = tmp / "disk2/";
    ASSERT_TRUE(MakeFolderPath(disk2));
    const struct {
        const char* what;
        ProfileRecord profile;
        bool joiner;
        int64_t free;  // beside the output
        std::string temp;
    } cases[] = {
        {"join beside the output", Profile("generic-avi", ".avi"), true, 100000,
         out + "__tempFolder__/"},
        {"DVD image on another disk", Profile("disc-dvdimg", ".vob"), false, 6653,
         disk2 + "__tempFolder__/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        prompter.shown.clear();
        fileSystems.output.freeMB = c.free;
        // This mount point ends in a slash and those in the space test do not; both have to give a
        // temp path with a single slash.
        fileSystems.block = {{disk2, 10, 100000, true}};
        ASSERT_EQ(Prepare(c.profile, c.joiner), 1);
        ASSERT_EQ(tempFolder, c.temp);
        EXPECT_TRUE(tempLock.held());
        WriteFile(c.temp + "001.vob", "first batch's piece");

        std::string otherTemp;
        // A second lock object in the same process plays the other batch, so the hold has to work
        // between objects and not just between processes.
        FolderLock otherLock;
        auto other = [&] {
            return PrepareOutputAndTemp(c.profile, out, c.joiner, 90, 120, fileSystems, prompter,
                                        "Converter", otherTemp, otherLock);
        };
        EXPECT_EQ(other(), 0);
        ExpectOnlyMessage(TempFolderInUseText(c.temp), Prompter::Buttons::Ok);
        EXPECT_NE(prompter.shown[0].text.find(c.temp), std::string::npos);
        EXPECT_FALSE(otherLock.held());
        // The piece survives, so the hold is checked before the folder is emptied.
        EXPECT_EQ(ReadFile(c.temp + "001.vob"), "first batch's piece");

        // Once the first batch has deleted its folder and let go, the next one may start.
        ASSERT_TRUE(DeleteFolderTree(c.temp));
        // Released only after the folder is gone: the other way round, a new batch could take the
        // folder and lose it to this deletion.
        tempLock.Release();
        prompter.shown.clear();
        EXPECT_EQ(other(), 1);
        EXPECT_TRUE(prompter.shown.empty());
        EXPECT_EQ(otherTemp, c.temp);
        EXPECT_TRUE(otherLock.held());
        EXPECT_TRUE(Entries(c.temp).empty());
        // The roles are swapped: the second batch holds the folder now, so the first one is
        // refused.
        EXPECT_EQ(Prepare(c.profile, c.joiner), 0);
        ASSERT_TRUE(DeleteFolderTree(c.temp));
    }
}

TEST_F(PrepareTest, NoCapacityMeansNoEstimate) {
    // A capacity of 0 makes the required space 0, and 0 MB free is not below that, so no question
    // comes up.
    fileSystems.output.freeMB = 0;
    EXPECT_EQ(Prepare(Profile("disc-vcdimg", ".mpg"), false, 74, 0), 1);
    EXPECT_EQ(tempFolder, out + "__tempFolder__/");
    EXPECT_TRUE(prompter.shown.empty());
}

TEST(MountTableTest, ReadsTheRunningSystemsTable) {
    const std::vector<MountEntry> table = ReadMountTable();
    ASSERT_FALSE(table.empty());
    bool root = false;
    for (const MountEntry& m : table) {
        root = root || m.mountPoint == "/";
        EXPECT_FALSE(m.source.empty());
        EXPECT_FALSE(m.type.empty());
    }
    EXPECT_TRUE(root);
}

// Spaces, tabs and backslashes in mount points are written as three-digit octal escapes: \040,
// \011 and \134. The \04 has only two digits and stays as it is. Of the six lines, the one with
// two fields and the empty one are skipped, which leaves four.
TEST(MountTableTest, DecodesEscapesAndSkipsBrokenLines) {
    TempDir tmp;
    WriteFile(tmp / "mounts",
              "/dev/sda1 / ext4 rw,relatime 0 0\n"
              "proc /proc proc rw,nosuid 0 0\n"
              "/dev/sdb1 /media/my\\040disk\\011tab\\134x ext4 ro 0 0\n"
              "broken line\n"
              "\n"
              "/dev/sdc1 /mnt/odd\\04 vfat rw 0 0\n");
    const std::vector<MountEntry> table = ReadMountTable(tmp / "mounts");
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[0].source, "/dev/sda1");
    EXPECT_EQ(table[0].mountPoint, "/");
    EXPECT_EQ(table[0].type, "ext4");
    EXPECT_EQ(table[0].options, "rw,relatime");
    EXPECT_EQ(table[1].mountPoint, "/proc");
    EXPECT_EQ(table[2].mountPoint, "/media/my disk\ttab\\x");
    EXPECT_EQ(table[2].options, "ro");
    EXPECT_EQ(table[3].mountPoint, "/mnt/odd\\04");
    EXPECT_TRUE(ReadMountTable(tmp / "missing").empty());
}

TEST(MountTableTest, SystemFileSystemsDescribeRealFolders) {
    TempDir tmp;
    const SystemFileSystems system;
    const FileSystemInfo here = system.Holding(tmp.path());
    struct stat st {};
    ASSERT_EQ(::stat(tmp.path().c_str(), &st), 0);
    EXPECT_EQ(here.device, static_cast<uint64_t>(st.st_dev));
    EXPECT_GE(here.freeMB, 0);
    EXPECT_TRUE(here.writable);
    // The temp path may contain links, while mount points are given resolved, so it is resolved
    // before comparing.
    const std::string resolved = fs::canonical(tmp.path()).string() + "/";
    // The added slash keeps /home from matching /home2; the root already ends in one.
    const std::string mount = here.mountPoint == "/" ? "/" : here.mountPoint + "/";
    EXPECT_EQ(resolved.compare(0, mount.size(), mount), 0) << here.mountPoint;

    EXPECT_EQ(system.Holding("/").mountPoint, "/");
    // -1 stands for unknown, which the space check treats as too little.
    EXPECT_EQ(system.Holding(tmp / "missing").freeMB, -1);

    // On a machine that reports no block file systems the loop has nothing to check and the test
    // passes.
    for (const FileSystemInfo& f : system.BlockFileSystems()) {
        EXPECT_TRUE(FolderExists(f.mountPoint)) << f.mountPoint;
        ASSERT_EQ(::stat(f.mountPoint.c_str(), &st), 0);
        EXPECT_EQ(f.device, static_cast<uint64_t>(st.st_dev)) << f.mountPoint;
    }
}

}  // namespace
