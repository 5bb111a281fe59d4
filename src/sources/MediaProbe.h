#pragma once

#include <functional>
#include <string>

#include "app/Prompter.h"
#include "engine/DecoderScript.h"
#include "engine/EngineBlock.h"
#include "engine/EngineRunner.h"
#include "engine/SourceItem.h"

// Identifies a file with the engine and turns it into a source item, or refuses it.
class MediaProbe {
public:
    struct Context {
        Prompter* prompter = nullptr;
        EngineRunner* runner = nullptr;
        EngineBlock* block = nullptr;
        const DecoderScript* script = nullptr;
        int32_t notifyWindow = 0;
        std::string blockName;
        std::string appTitle;
        std::string tempFolder;  // ending in '/'
        std::string enginePath;  // rav or dede in the program folder
        std::function<void(const std::string&)> setPopupText;
        // Appends the row and the item together, so that row n stays item n.
        std::function<void(const SourceItem&)> appendSource;
    };

    explicit MediaProbe(Context context) : c_(std::move(context)) {}

    // 1 when the file was added, 0 when it was refused (one message shown).
    int ProbeSource(const std::string& path, int decodeEngine);
    // One identification run on the source itself, or through the decoder script.
    int TestEncode(const std::string& input);
    int TestEncodeThroughScript(const std::string& sourcePath);

    // The arguments of an identification run.
    static std::string IdentifyArguments(const std::string& blockName, const std::string& input,
                                         const std::string& output);
    // kbit/s of video from the file size when the engine gave none; 0 below 10 or without a length.
    static int32_t EstimateVideoBitrate(uint64_t fileSize, uint32_t duration, int32_t audioBitrate);

private:
    int RunIdentification(const std::string& input);
    SourceItem ItemFromBlock(const std::string& path, uint64_t size, int decodePath) const;

    Context c_;
};

// A file that holds no picture, with its path in place of %s.
inline constexpr const char* kSoundOnlyText =
    "    Fail in load the file:%s\n\n    It holds only sound: this program converts videos.\n";
