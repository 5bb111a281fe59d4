#pragma once

#include <cstdint>
#include <string>

#include "app/Prompter.h"
#include "engine/DecoderScript.h"
#include "engine/SourceItem.h"
#include "profiles/AppSettings.h"
#include "profiles/ProfileRecord.h"

// What the engine's argument text is made of for one source item.
struct EngineArgumentsInput {
    const SourceItem& item;
    const ProfileRecord& profile;
    const ProfileChoice& choice;
    int32_t volume;        // AppSettings::Volume
    int32_t decodeEngine;  // AppSettings::DecodeEngine
    bool isJoinerEdition;
    std::string blockName;
    int32_t firstCheckedWidth;  // joiner edition: the picture size of the first checked item
    int32_t firstCheckedHeight;
    std::string outputName;       // MakeOutputName or MakeJoinPieceName, chosen by the caller
    std::string outputExtension;  // OutputExtension, dot included
    std::string windowsFolder;    // GetWindowsFolder(): no trailing '/'
};

// The block name as it stands after -sfm: bare, unless the split would change it.
std::string BlockNameArgument(const std::string& blockName);

// The argument text, beginning with a blank, without the program name; every path in it is
// quoted so that SplitArgumentText gives it back exactly. When the item is to be read through
// the decoder script and the script cannot be written: a message and an empty text.
std::string BuildEngineArguments(const EngineArgumentsInput& in, const DecoderScript& script,
                                 Prompter& prompter, const std::string& title);

// The template with every "__output_format__" replaced by a blank and the options of the
// extension's container (dots removed, compared without case).
std::string OutputFormatOption(const std::string& templateText, const std::string& extension);
