/*
 * Small helpers that the authoring steps share: finding the selected profile, showing a message,
 * and reducing a finished tool run to one block status.
 */
#include "AuthoringContext.h"

std::optional<SelectedProfile> Selection(const AuthoringContext& c) {
    const AppGlobals& g = *c.globals;
    return SelectedProfile::Find(g.profiles, g.choices, g.settings);
}

void ShowAuthoringMessage(const AuthoringContext& c, const std::string& text) {
    c.prompter->Show(text, c.globals->appTitle, Prompter::Buttons::Ok, Prompter::Icon::None);
}

int32_t AuthoringRunStatus(const AuthoringContext& c, const std::string& failureText) {
    // Stop wins even over a tool that just finished: the image is not complete.
    if (ReadAbortRequest(*c.block) == 1) {
        return EngineBlock::kStatusStopped;
    }
    const int32_t status = c.block->status;
    // Any other value, such as one the tool made up itself, brings up the message and is reduced
    // to kStatusFailed.
    if (status == EngineBlock::kStatusOk || status == EngineBlock::kStatusStopped) {
        return status;
    }
    ShowAuthoringMessage(c, failureText);
    return EngineBlock::kStatusFailed;
}
