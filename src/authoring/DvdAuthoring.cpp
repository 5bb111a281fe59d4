/*
 * Builds a DVD image from a batch's numbered files in two tool runs, the titles first and the
 * table of contents second. AuthorDvdImage checks the profile, makes the image folder, builds both
 * command lines and waits for each run, whose outcome comes back through the engine block's
 * status. The argument builders read imageFolder, so PrepareImageFolder must have set it before.
 * The folder and file helpers serve the VideoCD step as well.
 */
#include "DvdAuthoring.h"

#include <cstdio>

#include "engine/ArgumentText.h"
#include "engine/CommandLine.h"
#include "platform/PathUtils.h"

namespace {

std::string NumberedName(const std::string& folder, int n, const std::string& extension) {
    char digits[16];
    // Three digits are a minimum, not a limit: 7 gives "007" and 1000 gives "1000".
    std::snprintf(digits, sizeof digits, "%03d", n);
    return folder + digits + extension;
}

// An entry without a remark in brackets is used whole rather than cut to nothing.
std::string AspectWithoutRemark(const std::string& entry) {
    const std::size_t bracket = entry.find('(');
    return bracket == std::string::npos ? entry : entry.substr(0, bracket);
}

}  // namespace

int PrepareImageFolder(AuthoringContext& c) {
    const std::optional<SelectedProfile> selected = Selection(c);
    // No selection and a profile without an image both count as ready and leave imageFolder
    // unchanged.
    if (!selected || !IsDiscImageProfile(selected->profile->profile_shortname)) {
        return 1;
    }
    std::string folder = c.outputFolder;
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    const std::string base = folder + c.globals->settings.DiscLabel;
    std::string candidate = base;
    for (int n = 1; FolderExists(candidate); ++n) {
        candidate = base + "_" + std::to_string(n);
    }
    c.imageFolder = candidate;
    if (IsDvdImageProfile(selected->profile->profile_shortname)) {
        if (!MakeFolderPath(candidate + "/VIDEO_TS") || !MakeFolderPath(candidate + "/AUDIO_TS")) {
            ShowAuthoringMessage(c, kDvdFolderFailed);
            return 0;
        }
    } else if (!MakeFolderPath(candidate)) {
        ShowAuthoringMessage(c, kVideoCdFolderFailed);
        return 0;
    }
    return 1;
}

std::vector<std::string> NumberedTempFiles(const std::string& tempFolder,
                                           const std::string& extension) {
    std::vector<std::string> files;
    for (int n = 1;; ++n) {
        std::string path = NumberedName(tempFolder, n, extension);
        // The first gap ends the list: with 001, 002 and 004 present, only the first two are
        // returned.
        if (!FileExists(path)) {
            return files;
        }
        files.push_back(std::move(path));
    }
}

uint32_t VobTotalMegabytes(const std::string& tempFolder) {
    uint64_t bytes = 0;
    for (const std::string& vob : NumberedTempFiles(tempFolder, ".vob")) {
        uint64_t size = 0;
        // A file whose size cannot be read adds nothing to the total.
        if (GetFileSize64(vob, &size)) {
            bytes += size;
        }
    }
    // The shift by 20 drops the fraction of a megabyte: 734003199 bytes, one short of 700 MB, give
    // 699.
    return static_cast<uint32_t>(bytes >> 20);
}

const char* DvdChapterList(int dvdChapter) {
    switch (dvdChapter) {
        case 0:
            return nullptr;
        case 2:
            return "0,900,1800,2700,3600,4500,5400,6300,7200,8100,9000,9900,10800";
        case 3:
            return "0,1200,2400,3600,4800,6000,7200,8400,9600,10800,12000,13200";
        case 4:
            return "0,1800,3600,5400,7200,9000,10800,12600,14400";
        // 1 and unknown settings get a mark every ten minutes up to three hours; the lists above
        // step by 15, 20 and 30 minutes.
        default:
            return "0,600,1200,1800,2400,3000,3600,4200,4800,5400,6000,6600,7200,7800,8400,9000,"
                   "9600,10200,10800";
    }
}

std::string BuildDvdAuthorArguments(const AuthoringContext& c) {
    const std::optional<SelectedProfile> found = Selection(c);
    if (!found) {
        return std::string();  // AuthorDvdImage has said so already
    }
    const SelectedProfile& selected = *found;
    std::string text =
        " -sfm " + BlockNameArgument(c.globals->blockName) + " -o " + QuoteArgument(c.imageFolder);
    // For a PAL profile this may read -v pal+720x576+4:3, joined by plus signs into one argument.
    text += std::string(" -v ") + (selected.secondTvType ? "pal" : "ntsc") + "+" +
            std::to_string(selected.listedWidth) + "x" + std::to_string(selected.listedHeight) +
            "+" + AspectWithoutRemark(selected.aspectEntry);
    text += " -a " + selected.audioCodec + "+en";
    const char* chapters = DvdChapterList(c.globals->settings.DVDChapter);
    for (const std::string& vob : NumberedTempFiles(c.tempFolder, ".vob")) {
        // The chapter list is repeated ahead of each file, so the same start points go with every
        // one of them.
        if (chapters != nullptr) {
            text += std::string(" -c ") + chapters;
        }
        text += " -f " + QuoteArgument(vob);
    }
    return text;
}

std::string BuildDvdTocArguments(const AuthoringContext& c) {
    return " -sfm " + BlockNameArgument(c.globals->blockName) + " -T -o " +
           QuoteArgument(c.imageFolder);
}

int AuthorDvdImage(AuthoringContext& c) {
    // Tested here because PrepareImageFolder reports success without a selection, and the runs
    // would then have no new folder to write to.
    if (!Selection(c)) {
        ShowAuthoringMessage(c, kNoOutputFormatSettings);
        return EngineBlock::kStatusFailed;
    }
    // A folder that cannot be made is a failed image, not a finished batch.
    if (!PrepareImageFolder(c)) {
        return EngineBlock::kStatusFailed;
    }
    if (c.progress != nullptr) {
        c.progress->vobTotalMB = VobTotalMegabytes(c.tempFolder);
    }
    const std::string tool = c.programFolder + "dvdimage";
    const std::string failed = "Create DVD image failed!\n" + c.imageFolder;
    // Both lines are built after PrepareImageFolder, so they name the same new folder.
    const std::string runs[] = {BuildDvdAuthorArguments(c), BuildDvdTocArguments(c)};
    // The second run starts only after the first ends with kStatusOk. The status is set anew for
    // each, or the first run's success would stand for a second that reported nothing.
    for (const std::string& arguments : runs) {
        // A tool that ends without a word leaves the failure in place.
        c.block->status = EngineBlock::kStatusFailed;
        if (!c.runner->StartTool(tool, arguments)) {
            return EngineBlock::kStatusFailed;
        }
        c.runner->WaitForTool(50, c.block);
        const int32_t status = AuthoringRunStatus(c, failed);
        if (status != EngineBlock::kStatusOk) {
            return status;
        }
    }
    return EngineBlock::kStatusOk;
}
