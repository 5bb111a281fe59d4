#pragma once

#include <optional>
#include <string>

#include "app/AppGlobals.h"
#include "app/Prompter.h"
#include "engine/EngineBlock.h"
#include "engine/EngineProgress.h"
#include "engine/EngineRunner.h"
#include "profiles/SelectedProfile.h"

// What the authoring steps read of the main window, and what they leave in it.
struct AuthoringContext {
    // Block name, title, DiscLabel, DVDChapter, the selected profile and its choices.
    const AppGlobals* globals = nullptr;
    EngineRunner* runner = nullptr;
    EngineBlock* block = nullptr;
    Prompter* prompter = nullptr;
    // Receives the VOB total for the stage-1 display; may be null.
    BatchProgressState* progress = nullptr;
    std::string programFolder;     // ends in '/'
    std::string outputFolder;      // ends in '/'
    std::string tempFolder;        // the batch's numbered files; ends in '/'
    std::string systemTempFolder;  // the private temporary folder for vcd.xml; ends in '/'
    std::string applicationId;     // the VideoCD description's application and publisher
    std::string publisherId;

    // Set by PrepareImageFolder: the folder that receives the image, without a trailing '/'.
    std::string imageFolder;
};

// The selected profile with its choices, or nullopt when the index names none.
std::optional<SelectedProfile> Selection(const AuthoringContext& c);

// Shows a message titled with the application's title.
void ShowAuthoringMessage(const AuthoringContext& c, const std::string& text);

// The block status a finished authoring run leaves: stopped when the user confirmed Stop, else
// the tool's; any failure is shown with failureText and reported as 1.
int32_t AuthoringRunStatus(const AuthoringContext& c, const std::string& failureText);
