/*
 * Builds a VCD or SVCD image in one tool run from an XML description of the batch's numbered .mpg
 * files. AuthorVideoCdImage makes the image folder, writes the description to the private
 * temporary folder, then starts the tool with the paths of both and takes the outcome from the
 * block's status.
 */
#include "VideoCdAuthoring.h"

#include "authoring/DvdAuthoring.h"
#include "authoring/VideoCdXml.h"
#include "engine/ArgumentText.h"
#include "engine/CommandLine.h"
#include "platform/PathUtils.h"

std::string VideoCdDescriptionPath(const AuthoringContext& c) {
    // Without its private folder the description would land in the current folder.
    return c.systemTempFolder.empty() ? std::string() : c.systemTempFolder + "vcd.xml";
}

std::string BuildVcdImageArguments(const AuthoringContext& c, const std::string& description) {
    return " -sfm " + BlockNameArgument(c.globals->blockName) + " -x " +
           QuoteArgument(description) + " -c " + QuoteArgument(c.imageFolder + "/VideoCD.cue") +
           " -b " + QuoteArgument(c.imageFolder + "/VideoCD.bin") + " -p";
}

int AuthorVideoCdImage(AuthoringContext& c) {
    const std::optional<SelectedProfile> selected = Selection(c);
    if (!selected) {
        ShowAuthoringMessage(c, kNoOutputFormatSettings);
        return EngineBlock::kStatusFailed;
    }
    // Comes before the arguments are built, because the cue and bin paths start with imageFolder.
    if (!PrepareImageFolder(c)) {
        return EngineBlock::kStatusFailed;
    }
    CVideoCDXml xml;
    xml.kind_ = IsSvcdImageProfile(selected->profile->profile_shortname) ? 4 : 3;
    xml.SetVolumeId(c.globals->settings.DiscLabel);
    xml.applicationId_ = c.applicationId;
    xml.publisherId_ = c.publisherId;
    xml.items_ = NumberedTempFiles(c.tempFolder, ".mpg");
    const std::string description = VideoCdDescriptionPath(c);
    // Both must hold, a write that reports 0 and a file that is there, so the tool is not started
    // without its input.
    if (xml.WriteDescription(description) != 0 || !FileExists(description)) {
        ShowAuthoringMessage(c, kVideoCdXmlFailed);
        return EngineBlock::kStatusFailed;
    }
    // Set before the start, so a tool that exits without writing a status counts as failed.
    c.block->status = EngineBlock::kStatusFailed;
    if (!c.runner->StartTool(c.programFolder + "vcdimage",
                             BuildVcdImageArguments(c, description))) {
        return EngineBlock::kStatusFailed;
    }
    c.runner->WaitForTool(10, c.block);
    return AuthoringRunStatus(c, "Create VCD/SVCD image failed!\n" + c.imageFolder);
}
