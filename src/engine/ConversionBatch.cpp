#include "ConversionBatch.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "engine/ArgumentText.h"
#include "engine/CommandLine.h"
#include "engine/Joining.h"
#include "engine/OutputNaming.h"
#include "platform/PathUtils.h"
#include "profiles/SelectedProfile.h"

namespace {

// Shared by the item loop and the final join, since either can find that the sources do not fit
// together.
constexpr const char* kKeepFormatJoinRefusal =
    "\nFail to join the video files.\n\nDoesn't support joinning these videoes to the \"Same "
    "as original video\" output format.\n\nPlease select another output format to try "
    "again.\n\n";

}  // namespace

void ConversionBatch::Message(const std::string& text) {
    c_.prompter->Show(text, c_.globals->appTitle, Prompter::Buttons::Ok, Prompter::Icon::None);
}

// Both ticks take the same reading, so the elapsed time starts at zero. Leaving the busy state
// also clears the joining flag and the current row, so no progress is credited to a finished row.
void ConversionBatch::SetBusy(bool busy) {
    busy_ = busy;
    if (busy) {
        progress_.startTick = progress_.lastAccepted = c_.clock->TickMs();
        progress_.inItemLoop = true;
    } else {
        progress_.inItemLoop = false;
        progress_.joiningStep = false;
        progress_.currentRow = -1;
    }
    c_.window->ShowBusy(busy);
}

void ConversionBatch::PrepareBlock(int32_t totalSeconds) {
    // Clears the whole block, so neither an abort request nor an output path from the previous run
    // can be taken for one of this run.
    std::memset(static_cast<void*>(c_.block), 0, EngineBlock::kSize);
    c_.block->notifyWindow = c_.notifyWindow;
    WriteAbortRequest(*c_.block, 0);
    c_.block->convertMode = 1;
    // Failure is the starting value: a tool that ends without writing a status counts as failed.
    c_.block->status = EngineBlock::kStatusFailed;
    c_.block->cpuUsage = c_.globals->settings.CPUUsage;
    c_.block->totalSeconds = totalSeconds;
}

// Returns false only when the tool could not be started. True says nothing about success; the
// caller reads that from the block's status.
bool ConversionBatch::RunEngine(const std::string& arguments, const std::string& output,
                                int hotRow) {
    // A second back, so the file system's coarser clock cannot date the engine's file earlier.
    const int64_t started = static_cast<int64_t>(std::time(nullptr)) - 1;
    if (!c_.runner->StartTool(c_.enginePath, arguments)) {
        return false;
    }
    if (hotRow >= 0) {
        c_.window->SetHotRow(hotRow);
    }
    c_.runner->WaitForTool(50, c_.block);
    // The partial name contains the process id, so it can be built only after the start. The start
    // time is passed so that an older file of the same name is left alone.
    RemoveFileMadeSince(PartialOutputName(output, c_.runner->lastPid()), started);
    return true;
}

void ConversionBatch::RunBatch() {
    AppGlobals& g = *c_.globals;
    BatchWindow& w = *c_.window;
    w.CommitPanel();
    if (busy_) {
        Message(kBusyRefusal);
        return;
    }
    const ProfileRecord* profile = g.profiles.at(g.settings.OutputFormat);
    if (profile == nullptr || c_.block == nullptr) {
        Message(kNoOutputFormatSettings);
        return;
    }
    // A folder of an earlier batch is no longer this one's: another conversion may have it now.
    tempFolder_.clear();
    const bool piece = !c_.piece.output.empty();
    if (piece) {
        tempFolder_ = GetFolderOfPath(c_.piece.output);
    }
    if (!CheckJoinCompatibility(*profile, w, *c_.prompter, g.appTitle) || !w.ValidateDiscLabel() ||
        (!piece && !w.PrepareOutputAndTemp(tempFolder_, tempLock_))) {
        return;
    }
    checkedCount_ = 0;
    failures_.clear();
    for (int row = 0; row < w.RowCount(); ++row) {
        if (w.IsChecked(row)) {
            ++checkedCount_;
            w.SetStatus(row, "--");
        }
    }
    if (checkedCount_ == 0) {
        RemoveTempFolder();
        Message("\n        Please add one video file at least!          \n\n");
        return;
    }
    const std::string& shortname = profile->profile_shortname;
    const bool joiner = g.isJoinerEdition == 1;
    bool keepFormatDirect = true;
    if (joiner) {
        joinTotalSeconds_ = 0;
        bool first = true;
        for (int row = 0; row < w.RowCount(); ++row) {
            const SourceItem* item = w.Item(row);
            if (!w.IsChecked(row) || item == nullptr) {
                continue;
            }
            const int64_t range = static_cast<int64_t>(item->endTime) - item->startTime;
            joinTotalSeconds_ += static_cast<int>(range);
            if (item->duration > range) {
                keepFormatDirect = false;
            }
            if (first) {
                firstCheckedPath_ = item->path;
                firstCheckedWidth_ = item->width;
                firstCheckedHeight_ = item->height;
                first = false;
            }
        }
        if (piece) {
            // One piece of a join: made as the whole batch makes it, and never left unconverted.
            firstCheckedPath_ = c_.piece.firstSource;
            firstCheckedWidth_ = c_.piece.firstWidth;
            firstCheckedHeight_ = c_.piece.firstHeight;
            keepFormatDirect = false;
        }
    }

    SetBusy(true);
    c_.block->status = EngineBlock::kStatusFailed;
    const bool joinDirect = joiner && IsKeepFormatProfile(shortname) && keepFormatDirect;
    const bool elsewhere =
        c_.convertPieces && !piece && !joinDirect && (joiner || IsDiscImageProfile(shortname));
    if (elsewhere) {
        const std::string extension =
            joiner ? OutputExtension(*profile, firstCheckedPath_) : DiscPieceExtension(shortname);
        std::vector<BatchPiece> pieces;
        for (int row = 0; row < w.RowCount(); ++row) {
            if (const SourceItem* item = w.Item(row); item != nullptr && w.IsChecked(row)) {
                const int n = static_cast<int>(pieces.size()) + 1;
                BatchPiece p{row, item->path, NumberedTempName(tempFolder_, n, extension),
                             "",  0,          0};
                if (joiner) {
                    p.firstSource = firstCheckedPath_;
                    p.firstWidth = firstCheckedWidth_;
                    p.firstHeight = firstCheckedHeight_;
                }
                pieces.push_back(std::move(p));
            }
        }
        c_.block->status = c_.convertPieces(pieces);
    }
    for (int row = 0; !elsewhere && row < w.RowCount(); ++row) {
        if (!w.IsChecked(row)) {
            continue;
        }
        const SourceItem* found = w.Item(row);
        if (found == nullptr) {
            continue;
        }
        // The row may move or go while the tool runs; work on a copy.
        const SourceItem item = *found;
        progress_.currentRow = row;
        // A keep-format join of untrimmed sources needs no conversion at all; the converter
        // edition converts each item with the profile's template instead.
        if (joiner && IsKeepFormatProfile(shortname) && keepFormatDirect) {
            c_.block->status = EngineBlock::kStatusOk;
            break;
        }
        PrepareBlock(item.endTime - item.startTime);
        const std::string extension =
            OutputExtension(*profile, joiner ? firstCheckedPath_ : item.path);
        const std::string output =
            piece    ? c_.piece.output
            : joiner ? MakeJoinPieceName(*profile, firstCheckedPath_, tempFolder_)
                     : MakeOutputName(*profile, item.path, w.OutputFolder(), tempFolder_);
        const ProfileChoice& choice = ChosenChoice(g.choices, g.settings);
        const EngineArgumentsInput in{item,
                                      *profile,
                                      choice,
                                      g.settings.Volume,
                                      g.settings.DecodeEngine,
                                      joiner,
                                      g.blockName,
                                      firstCheckedWidth_,
                                      firstCheckedHeight_,
                                      output,
                                      extension,
                                      c_.windowsFolder};
        const std::string arguments =
            BuildEngineArguments(in, *c_.script, *c_.prompter, g.appTitle);
        if (!joiner && !IsDiscImageProfile(shortname)) {
            w.SetRowOutput(row, output);
        }
        if (!RunEngine(arguments, output, row)) {
            break;
        }
        if (ReadAbortRequest(*c_.block) == 1) {
            w.SetStatus(row, "Abortive");
            // A tool ended after the grace period said nothing; the user's Stop still holds.
            if (c_.runner->lastEndedByForce()) {
                c_.block->status = EngineBlock::kStatusStopped;
            }
            break;
        }
        w.SetHotRow(-1);
        w.SetChecked(row, false);
        const int32_t status = c_.block->status;
        if (status == EngineBlock::kStatusOk) {
            if (const std::string_view final = OutputPathOf(*c_.block);
                !final.empty() && final != output) {
                w.SetOutputName(row, std::string(final));
            }
            w.SetStatus(row, "OK");
        } else if (status == EngineBlock::kStatusFailed || status == EngineBlock::kStatusError) {
            w.SetStatus(row, "Fail");
            failures_.push_back({row, item.path, c_.runner->lastReport()});
            w.ShowFailure(failures_.back());
            if (joiner) {
                Message(IsKeepFormatProfile(shortname) ? kKeepFormatJoinRefusal
                                                       : "\nFail to join the video files.\n\n");
                break;
            }
        }
    }

    if (c_.block->status == EngineBlock::kStatusOk && !piece) {
        std::function<int(const std::string&)> step;
        if (IsVcdImageProfile(shortname)) {
            step = c_.authorVideoCd;
        } else if (IsDvdImageProfile(shortname)) {
            step = c_.authorDvd;
        } else if (joiner) {
            step = [this, profile](const std::string&) { return JoinVideos(*profile); };
        }
        if (step) {
            // The authoring tools report through the block too; a failure is no success.
            const int toolBefore = c_.runner->lastPid();
            c_.block->status = step(tempFolder_);
            // A step that failed before it started a tool has said why in its message.
            if (c_.block->status != EngineBlock::kStatusOk &&
                c_.block->status != EngineBlock::kStatusStopped &&
                c_.runner->lastPid() != toolBefore) {
                const char* what = IsVcdImageProfile(shortname)   ? "VCD/SVCD image"
                                   : IsDvdImageProfile(shortname) ? "DVD image"
                                                                  : "Join";
                failures_.push_back({-1, what, c_.runner->lastReport()});
                w.ShowFailure(failures_.back());
            }
        }
    }
    SetBusy(false);
    const bool shutdown = g.autoShutdown == 1;
    if (!RemoveTempFolder() && !shutdown) {
        Message("Fail to delete temp folder:" + tempFolder_ +
                "\nPlease delete it by yourself to try again.\n");
    }
    if (FileExists(c_.script->path())) {
        c_.script->Remove();
    }
    const int32_t status = c_.block->status;
    if (!shutdown) {
        if (status == EngineBlock::kStatusStopped) {
            Message("\n      Aborted by user!      \n");
        } else if (status == EngineBlock::kStatusOk) {
            Message("Mission accomplished!      ");
        }
    }
    w.UpdateTotals();
    if (shutdown && c_.shutdownCountdown) {
        c_.shutdownCountdown();
    }
}

bool ConversionBatch::RemoveTempFolder() {
    if (!c_.piece.output.empty()) {
        return true;  // the folder is the batch's whose piece this one made
    }
    const bool removed =
        tempFolder_.empty() || !FolderExists(tempFolder_) || DeleteFolderTree(tempFolder_);
    tempLock_.Release();
    return removed;
}

// Joins the numbered pieces, or the checked sources when there are none, into one output and
// returns the block's status, which RunBatch stores as the result of the batch.
int32_t ConversionBatch::JoinVideos(const ProfileRecord& profile) {
    AppGlobals& g = *c_.globals;
    BatchWindow& w = *c_.window;
    progress_.inItemLoop = false;
    progress_.joiningStep = true;
    // Resets the status to failed and gives the summed length of all items, as one run now covers
    // them all.
    PrepareBlock(joinTotalSeconds_);
    const std::string extension = OutputExtension(profile, firstCheckedPath_);
    const std::string output = MakeJoinOutputName(profile, firstCheckedPath_, w.OutputFolder());
    const ProfileChoice& choice = ChosenChoice(g.choices, g.settings);
    std::string text = " -sfm " + BlockNameArgument(g.blockName) + " " +
                       JoinOptions(profile, choice, extension) + " -o " + QuoteArgument(output);
    std::vector<std::string> pieces;
    // Pieces are numbered from 001 without gaps, and the first missing number ends the list: with
    // 001 and 002 present, two are joined. The names must match those of MakeJoinPieceName, or
    // finished pieces would not be found.
    for (int n = 1;; ++n) {
        char number[16];
        std::snprintf(number, sizeof number, "%03d", n);
        const std::string piece = tempFolder_ + number + extension;
        if (!FileExists(piece)) {
            break;
        }
        pieces.push_back(piece);
        text += " " + QuoteArgument(piece);
    }
    // This is the case where the item loop converted nothing. The sources are joined in row order
    // and unchecked here, since the loop left them checked.
    if (pieces.empty()) {
        for (int row = 0; row < w.RowCount(); ++row) {
            const SourceItem* item = w.Item(row);
            if (w.IsChecked(row) && item != nullptr) {
                text += " " + QuoteArgument(item->path);
                w.SetChecked(row, false);
            }
        }
    }
    if (checkedCount_ == 1 && !pieces.empty()) {
        // One converted piece is the result already: move it into place.
        if (MoveFileNoReplace(pieces.front(), output)) {
            c_.block->status = EngineBlock::kStatusOk;
        } else {
            Message("Fail to move the video file");
        }
    } else if (!RunEngine(text, output, -1)) {
        return c_.block->status;
    }
    w.UpdateTotals();
    if (c_.block->status == EngineBlock::kStatusFailed) {
        Message(IsKeepFormatProfile(profile.profile_shortname)
                    ? kKeepFormatJoinRefusal
                    : "\nFail to join the video files.   \n\n");
    }
    return c_.block->status;
}
