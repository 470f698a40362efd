// The command frame button table.
#include "lang/command_frames.h"

#include <array>

#include "lang/word_ids.h"

namespace kestrom {
namespace {

// Each array lists a frame's buttons left to right. The spans that CommandFrameButtons returns
// point into these static arrays, so they stay valid for the whole run of the program.
constexpr std::array kOk{XCommandButton{kWordOkButton, kMrOk}};
constexpr std::array kClose{XCommandButton{kWordCloseButton, kMrOk}};
constexpr std::array kOkCancel{XCommandButton{kWordOkButton, kMrOk}, XCommandButton{kWordCancelButton, kMrCancel}};
constexpr std::array kYesNo{XCommandButton{kWordYesButton, kMrYes}, XCommandButton{kWordNoButton, kMrNo}};
// Stop answers kMrYes and Continue answers kMrNo, so callers of this frame test the Yes and No
// results.
constexpr std::array kStopContinue{XCommandButton{kWordStopButton, kMrYes}, XCommandButton{kWordContinueButton, kMrNo}};
constexpr std::array kResumeExitSetup{XCommandButton{kWordResumeButton, kMrOk},
                                      XCommandButton{kWordExitSetupButton, kMrCancel}};
// Overwrite answers kMrRetry, so each of the three buttons gives a distinct result.
constexpr std::array kRenameOverwriteCancel{XCommandButton{kWordRenameButton, kMrOk},
                                            XCommandButton{kWordOverwriteButton, kMrRetry},
                                            XCommandButton{kWordCancelButton, kMrCancel}};

}  // namespace

std::span<const XCommandButton> CommandFrameButtons(XCommandFrame frame) {
  switch (frame) {
    case XCommandFrame::kCmdOK: return kOk;
    case XCommandFrame::kCmdClose: return kClose;
    case XCommandFrame::kCmdOKCancel: return kOkCancel;
    case XCommandFrame::kCmdYesNo: return kYesNo;
    case XCommandFrame::kCmdStopContinue: return kStopContinue;
    case XCommandFrame::kCmdResumeExitSetup: return kResumeExitSetup;
    case XCommandFrame::kCmdRenameOverwriteCancel: return kRenameOverwriteCancel;
  }
  // A frame value outside the enumerators falls through the switch and gets the single OK button.
  return kOk;
}

int CommandFrameCancelButton(XCommandFrame frame) {
  switch (frame) {
    case XCommandFrame::kCmdOKCancel:
    case XCommandFrame::kCmdYesNo:
    // In these two-button frames Esc presses the second button, at position 1: Cancel, No or
    // Continue.
    case XCommandFrame::kCmdStopContinue: return 1;
    case XCommandFrame::kCmdRenameOverwriteCancel: return 2;
    // Every other frame gets -1, including kCmdResumeExitSetup.
    default: return -1;
  }
}

}  // namespace kestrom
