#pragma once

#include <string>

#include "engine/EngineBlock.h"
#include "engine/SourceItem.h"
#include "platform/MessagePort.h"
#include "platform/SharedMemory.h"
#include "profiles/AppSettings.h"
#include "profiles/ProfileDatabase.h"
#include "support/FakePrompter.h"

// The real engine driven as the window drives it: the identification the media probe runs, then
// the argument text the window builds for a profile and its choices, the block it fills and the
// port it drains. Sets XDG_RUNTIME_DIR and TMPDIR to runtime (a folder ending in '/') for its
// life.
class EngineConversion {
public:
    explicit EngineConversion(const std::string& runtime);
    ~EngineConversion();
    EngineConversion(const EngineConversion&) = delete;
    EngineConversion& operator=(const EngineConversion&) = delete;

    // The source item the window would list; false with the messages shown in *problem.
    bool Identify(const std::string& path, SourceItem* item, std::string* problem);
    // Converts into folder (ending in '/'); the output's path, or "" with *problem.
    std::string Convert(const ProfileRecord& profile, const SourceItem& item,
                        const ProfileChoice& choice, const std::string& folder,
                        std::string* problem);

private:
    std::string runtime_;
    std::string oldRuntime_, oldTemp_;
    bool hadRuntime_ = false, hadTemp_ = false;
    std::string blockName_;
    SharedMemory memory_;
    MessagePort port_;
    FakePrompter prompter_;
    EngineBlock* block_ = nullptr;
};

// The program folder of the build (PROGRAM_DIR), where the engine and the database are.
std::string ProgramDir();
// The shipped profile database, loaded once.
const ProfileTable& ShippedProfiles();
const ProfileRecord* FindShippedProfile(const std::string& shortname);
