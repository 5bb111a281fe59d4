#include "EngineRunner.h"

#include <cstdio>
#include <vector>

#include "ArgumentText.h"

std::string EngineProgramPath(const std::string& appFolder, int isSubEdition) {
    return appFolder + (isSubEdition == 1 ? "rav" : "dede");
}

int EngineRunner::StartTool(const std::string& program, const std::string& argumentText) {
    std::vector<std::string> argv = SplitArgumentText(argumentText);
    argv.insert(argv.begin(), program);
    std::string error;
    // A window that dies, however it dies, leaves no tool working on for nobody.
    if (!process_.Start(argv, &error, false, ParentDeath::Stop)) {
        prompter_.Show("Error! Fail to load " + program + " .", errorTitle_, Prompter::Buttons::Ok,
                       Prompter::Icon::None);
        return 0;
    }
    return 1;
}

void EngineRunner::WaitForTool(int sliceMs) {
    while (!process_.Wait(sliceMs)) {
        pump_.PumpMessages();
    }
    // Messages the tool posted just before it ended still belong to this run.
    pump_.PumpMessages();
}
