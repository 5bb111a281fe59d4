/*
 * Decides where a conversion's files go: it readies the output and temp folders for a batch, then
 * picks a free path for each result. PrepareOutputAndTemp comes first, since it chooses the temp
 * folder, takes its lock and empties it; the Make... functions then build on the folders they are
 * handed. Disc image pieces and join pieces get plain numbers in the temp folder, other results
 * keep the source's base name in the output folder. Folder strings are joined to names directly,
 * so they must already end in '/'. Nothing is reserved on disk: a name counts as free until
 * something is written there.
 */
#include "OutputNaming.h"

#include <string_view>

#include "platform/FileOperations.h"
#include "platform/PathUtils.h"
#include "text/TextFormat.h"

namespace {

constexpr std::string_view kTempFolderName = "__tempFolder__/";

std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Position of the extension's dot in a file name, or npos.
std::size_t ExtensionDot(const std::string& name) {
    // A dot in first place marks a hidden file, not an extension: ".profile" has none, while
    // "a.tar.gz" gives the last dot and so ".gz". Without this, FileBaseName would return an empty
    // name for hidden files.
    const std::size_t dot = name.rfind('.');
    return dot == 0 ? std::string::npos : dot;
}

// Pads but never cuts: with minDigits 3, 7 becomes "007" and 1000 stays "1000".
std::string Numbered(int n, int minDigits) {
    std::string digits = std::to_string(n);
    if (digits.size() < static_cast<std::size_t>(minDigits)) {
        digits.insert(0, static_cast<std::size_t>(minDigits) - digits.size(), '0');
    }
    return digits;
}

// "<folder>001<ext>", "<folder>002<ext>", ...: the temp folder is emptied per batch.
std::string FirstFreeTempName(const std::string& tempFolder, const std::string& extension) {
    // The lowest free number wins, so a second call before the first file exists returns the same
    // name again.
    for (int n = 1;; ++n) {
        std::string candidate = NumberedTempName(tempFolder, n, extension);
        if (!FileExists(candidate)) {
            return candidate;
        }
    }
}

// "<folder><base><ext>", then "<folder><base>_1<ext>", ...: the output folder keeps its files.
std::string FirstFreeOutputName(const std::string& outputFolder, const std::string& base,
                                const std::string& extension) {
    // A dangling link counts as taken: the engine would refuse to write through it.
    std::string candidate = outputFolder + base + extension;
    for (int n = 1; PathTaken(candidate); ++n) {
        candidate = NumberedOutputName(outputFolder + base, n, extension);
    }
    return candidate;
}

void Say(Prompter& prompter, const std::string& title, const std::string& text) {
    prompter.Show(text, title, Prompter::Buttons::Ok, Prompter::Icon::None);
}

// Every answer other than Yes counts as a refusal.
bool AskYes(Prompter& prompter, const std::string& title, const std::string& text) {
    return prompter.Show(text, title, Prompter::Buttons::YesNo, Prompter::Icon::Question) ==
           Prompter::Answer::Yes;
}

// Starts with a comma because it finishes the last sentence of both space questions below.
const char kMakeSure[] =
    ", then click \"Yes\" button to continue, or click \"No\" button to cancel the job.\n";

std::string NotEnoughSpaceText(const std::string& mount, int64_t required, int64_t free) {
    return "There is not enough free space on dirive " + mount +
           ".\n\nAbout required space on dirive " + mount + " is " + std::to_string(required) +
           " MB.\nFree space on drive " + mount + " is " + std::to_string(free) +
           " MB.\n\nPlease make sure there is enough free space on drive " + mount + kMakeSure;
}

// The caller passes the doubled requirement here, for the image together with its temporary files.
std::string NoOtherPlaceText(const std::string& mount, int64_t required) {
    return "There is not enough free space on drive " + mount +
           ".\nAbout required space on dirive " + mount + " is " + std::to_string(required) +
           " MB.\n\nPlease make sure there is enough free space on drive " + mount + kMakeSure;
}

// The folder that holds a temp folder: the output folder, or another file system's root.
std::string HolderOf(const std::string& tempFolder) {
    // The search starts before the closing '/', so "/out/__tempFolder__/" gives "/out/".
    // tempFolder must therefore end in a slash.
    const std::size_t slash = tempFolder.rfind('/', tempFolder.size() - 2);
    return slash == std::string::npos ? std::string("/") : tempFolder.substr(0, slash + 1);
}

std::string TempFolderOn(const std::string& mountPoint) {
    std::string folder = mountPoint;
    // A mount point of "/" already ends in the separator, others such as "/mnt/data" do not.
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder + std::string(kTempFolderName);
}

}  // namespace

std::string OutputFolderControlText(const std::string& folder) {
    return "The output folder:\n\n" + folder +
           "\n\nholds a line break, a tab or another control character, which the settings "
           "file and the disc descriptions cannot keep.\nPlease change output directory!";
}

std::string TempFolderInUseText(const std::string& tempFolder) {
    return "Another conversion is using the temp folder:\n\n" + tempFolder +
           "\n\nPlease wait until it has finished, or change output directory!";
}

std::string FileBaseName(const std::string& path) {
    const std::string name = FileNameOf(path);
    const std::size_t dot = ExtensionDot(name);
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Returned with its dot, and cut at the same place as FileBaseName, so the two put together give
// the file name again.
std::string FileExtension(const std::string& path) {
    const std::string name = FileNameOf(path);
    const std::size_t dot = ExtensionDot(name);
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string DiscPieceExtension(const std::string& shortname) {
    return IsVcdImageProfile(shortname) ? ".mpg" : ".vob";
}

std::string NumberedTempName(const std::string& tempFolder, int n, const std::string& extension) {
    return tempFolder + Numbered(n, 3) + extension;
}

std::string OutputExtension(const ProfileRecord& profile, const std::string& firstCheckedPath) {
    // All pieces of a join share one extension, so for a keep-format profile the first checked
    // file decides for the rest.
    return IsKeepFormatProfile(profile.profile_shortname) ? FileExtension(firstCheckedPath)
                                                          : profile.file_extname;
}

std::string MakeOutputName(const ProfileRecord& profile, const std::string& sourcePath,
                           const std::string& outputFolder, const std::string& tempFolder) {
    const std::string& shortname = profile.profile_shortname;
    if (IsDiscImageProfile(shortname)) {
        return FirstFreeTempName(tempFolder, DiscPieceExtension(shortname));
    }
    // A keep-format profile without an extension of its own keeps each source's container.
    const bool keep =
        shortname == "original" || (IsKeepFormatProfile(shortname) &&
                                    (profile.file_extname.empty() || profile.file_extname == ".*"));
    const std::string extension = keep ? FileExtension(sourcePath) : profile.file_extname;
    return FirstFreeOutputName(outputFolder, FileBaseName(sourcePath), extension);
}

std::string MakeJoinPieceName(const ProfileRecord& profile, const std::string& firstCheckedPath,
                              const std::string& tempFolder) {
    return FirstFreeTempName(tempFolder, OutputExtension(profile, firstCheckedPath));
}

std::string MakeJoinOutputName(const ProfileRecord& profile, const std::string& firstCheckedPath,
                               const std::string& outputFolder) {
    return FirstFreeOutputName(outputFolder, FileBaseName(firstCheckedPath),
                               OutputExtension(profile, firstCheckedPath));
}

int64_t RequiredTempSpaceMB(const ProfileRecord& profile, int gaugeMinutes, int capacityMinutes) {
    // Guards the division below. With a result of 0, the space check passes without a question.
    if (capacityMinutes <= 0) {
        return 0;
    }
    const int64_t discMB = IsDvdImageProfile(profile.profile_shortname) ? 4435 : 750;
    // Twice the share of the disc that is filled: 60 of 120 minutes on a DVD gives 60 * 4435 * 2 /
    // 120 = 4435 MB. Widening to 64 bits first keeps the product from overflowing, and dividing
    // last loses the least to rounding.
    return static_cast<int64_t>(gaugeMinutes) * discMB * 2 / capacityMinutes;
}

// Returns 1 when the batch may start, 0 after a message or a refusal. On 1 with a temp folder,
// tempLock goes back to the caller, who must keep it while the pieces are in use.
int PrepareOutputAndTemp(const ProfileRecord& profile, const std::string& outputFolder,
                         bool isJoinerEdition, int gaugeMinutes, int capacityMinutes,
                         const FileSystems& fileSystems, Prompter& prompter,
                         const std::string& title, std::string& tempFolder, FolderLock& tempLock) {
    // Checked before anything is created, so a refused name leaves no folder behind.
    if (HoldsControlCharacter(outputFolder)) {
        Say(prompter, title, OutputFolderControlText(outputFolder));
        return 0;
    }
    if (!FolderExists(outputFolder) && !MakeFolderPath(outputFolder)) {
        Say(prompter, title, "Create output directory failed!\nPlease change output directory!");
        return 0;
    }
    const std::string besideOutput = outputFolder + std::string(kTempFolderName);
    if (IsDiscImageProfile(profile.profile_shortname)) {
        const int64_t required = RequiredTempSpaceMB(profile, gaugeMinutes, capacityMinutes);
        const FileSystemInfo output = fileSystems.Holding(outputFolder);
        const int64_t free = output.freeMB;
        if (free < required) {
            if (!AskYes(prompter, title, NotEnoughSpaceText(output.mountPoint, required, free))) {
                return 0;
            }
            tempFolder = besideOutput;
        } else if (free == required || free >= 2 * required) {
            tempFolder = besideOutput;
        } else {
            // The image fits beside the output, its temporary files too only elsewhere.
            bool placed = false;
            for (const FileSystemInfo& other : fileSystems.BlockFileSystems()) {
                // The output's own device is already known to be too small, so other mounts of it
                // are passed over. The first match is taken, not the roomiest.
                if (other.device != output.device && other.writable && other.freeMB > required) {
                    tempFolder = TempFolderOn(other.mountPoint);
                    placed = true;
                    break;
                }
            }
            if (!placed) {
                if (!AskYes(prompter, title, NoOtherPlaceText(output.mountPoint, 2 * required))) {
                    return 0;
                }
                tempFolder = besideOutput;
            }
        }
    } else if (isJoinerEdition) {
        tempFolder = besideOutput;
    } else {
        // Plain conversions write straight to the output folder, so tempFolder and tempLock stay
        // untouched.
        return 1;
    }

    // Held before the folder is emptied: two conversions aiming at one place would otherwise
    // empty or delete each other's pieces. A holder nobody can open cannot be held by anyone
    // else either.
    if (tempLock.Acquire(HolderOf(tempFolder)) == FolderLock::Result::HeldElsewhere) {
        Say(prompter, title, TempFolderInUseText(tempFolder));
        return 0;
    }
    if (FolderExists(tempFolder) && !DeleteFolderTree(tempFolder)) {
        Say(prompter, title,
            "Fail to delete the temp folder:" + tempFolder +
                "\nPlease delete it by yourself then try again.\n");
        // Both failures after this point give the lock back, so a later attempt is not turned
        // away.
        tempLock.Release();
        return 0;
    }
    // Made anew and empty, which lets the piece numbers start at 001.
    if (!MakeFolderPath(tempFolder)) {
        Say(prompter, title, "Fail to create the temp folder:" + tempFolder + "\n");
        tempLock.Release();
        return 0;
    }
    return 1;
}
