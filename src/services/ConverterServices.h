#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/AppGlobals.h"
#include "app/Edition.h"
#include "app/Prompter.h"
#include "authoring/AuthoringContext.h"
#include "engine/ConversionBatch.h"
#include "engine/DecoderScript.h"
#include "engine/EngineBlock.h"
#include "engine/EngineProgress.h"
#include "engine/EngineRunner.h"
#include "engine/SourceItem.h"
#include "sources/MediaProbe.h"

// What the window and the batch mode hand in of their own; the rest is built here.
struct ServiceAdapters {
    Prompter* prompter = nullptr;
    EventPump* pump = nullptr;
    BatchWindow* window = nullptr;
    TickClock* clock = nullptr;
    // Appends the row and the item together, so that row n stays item n.
    std::function<void(const SourceItem&)> appendSource;
    std::function<void(const std::string&)> setPopupText;  // may be empty
    std::function<void()> shutdownCountdown;               // may be empty
    // Converts a disc image's or a join's pieces several at once (ConversionBatch::Context);
    // may be empty.
    std::function<int32_t(const std::vector<BatchPiece>&)> convertPieces;
};

// Where the tools are and how they reach the caller.
struct ServiceSetup {
    std::string programFolder;  // ending in '/'
    std::string programName;    // titles a tool's start failure
    EngineBlock* block = nullptr;
    int32_t notifyWindow = 0;
    // The batch makes this one piece of another batch's disc image or join; an empty output: a
    // batch of its own.
    BatchPiece piece;
};

// The one place that wires the probe, the tool runner, the batch and its authoring steps for an
// edition. The main window and the batch mode differ only in the adapters they hand in.
class ConverterServices {
public:
    ConverterServices(AppGlobals& globals, Edition edition, ServiceSetup setup,
                      ServiceAdapters adapters);
    ConverterServices(const ConverterServices&) = delete;
    ConverterServices& operator=(const ConverterServices&) = delete;

    EngineRunner& runner() { return runner_; }
    MediaProbe& probe() { return probe_; }
    ConversionBatch& batch() { return batch_; }
    const DecoderScript& script() const { return script_; }

    // What an authoring step reads, as the window is when the batch reaches it.
    AuthoringContext Authoring(const std::string& tempFolder);

private:
    MediaProbe::Context ProbeContext();
    ConversionBatch::Context BatchContext();

    AppGlobals& globals_;
    const Edition edition_;
    const ServiceSetup setup_;
    const ServiceAdapters adapters_;
    const std::string enginePath_;
    DecoderScript script_;
    EngineRunner runner_;
    MediaProbe probe_;
    ConversionBatch batch_;
};
