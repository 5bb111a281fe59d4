#include "ConverterServices.h"

#include "authoring/DvdAuthoring.h"
#include "authoring/VideoCdAuthoring.h"

ConverterServices::ConverterServices(AppGlobals& globals, Edition edition, ServiceSetup setup,
                                     ServiceAdapters adapters)
    : globals_(globals),
      edition_(std::move(edition)),
      setup_(std::move(setup)),
      adapters_(std::move(adapters)),
      enginePath_(EngineProgramPath(setup_.programFolder, edition_.subtitles ? 1 : 0)),
      script_(globals_.TempFolder(), edition_.buyNow),
      runner_(*adapters_.prompter, *adapters_.pump, setup_.programName),
      probe_(ProbeContext()),
      batch_(BatchContext()) {
    globals_.isJoinerEdition = edition_.joiner ? 1 : 0;
}

MediaProbe::Context ConverterServices::ProbeContext() {
    MediaProbe::Context c;
    c.prompter = adapters_.prompter;
    c.runner = &runner_;
    c.block = setup_.block;
    c.script = &script_;
    c.notifyWindow = setup_.notifyWindow;
    c.blockName = globals_.blockName;
    c.appTitle = globals_.appTitle;
    c.tempFolder = globals_.TempFolder();
    c.enginePath = enginePath_;
    c.setPopupText = adapters_.setPopupText;
    c.appendSource = adapters_.appendSource;
    return c;
}

ConversionBatch::Context ConverterServices::BatchContext() {
    ConversionBatch::Context b;
    b.globals = &globals_;
    b.window = adapters_.window;
    b.prompter = adapters_.prompter;
    b.runner = &runner_;
    b.block = setup_.block;
    b.script = &script_;
    b.clock = adapters_.clock;
    b.notifyWindow = setup_.notifyWindow;
    b.enginePath = enginePath_;
    b.windowsFolder = setup_.programFolder.substr(0, setup_.programFolder.size() - 1);
    b.shutdownCountdown = adapters_.shutdownCountdown;
    b.convertPieces = adapters_.convertPieces;
    b.piece = setup_.piece;
    b.authorDvd = [this](const std::string& tempFolder) {
        AuthoringContext a = Authoring(tempFolder);
        return AuthorDvdImage(a);
    };
    b.authorVideoCd = [this](const std::string& tempFolder) {
        AuthoringContext a = Authoring(tempFolder);
        return AuthorVideoCdImage(a);
    };
    return b;
}

AuthoringContext ConverterServices::Authoring(const std::string& tempFolder) {
    AuthoringContext a;
    a.globals = &globals_;
    a.runner = &runner_;
    a.block = setup_.block;
    a.prompter = adapters_.prompter;
    a.progress = &batch_.progress();
    a.programFolder = setup_.programFolder;
    a.outputFolder = adapters_.window->OutputFolder();
    a.tempFolder = tempFolder;
    a.systemTempFolder = globals_.TempFolder();
    a.applicationId = edition_.appName;
    a.publisherId = edition_.company;
    return a;
}
