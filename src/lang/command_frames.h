// The buttons of each command frame: caption words, result tags and the button that Esc presses.
#pragma once

#include <cstdint>
#include <span>

#include "core/message_dialog.h"

namespace kestrom {

// One button of a command frame: its caption word and the result tag it answers.
struct XCommandButton {
  std::uint32_t CaptionWord;
  int Result;
};

// The buttons of `frame`, left to right.
std::span<const XCommandButton> CommandFrameButtons(XCommandFrame frame);

// The position of the button that Esc presses in `frame`, or -1 when Esc presses none.
int CommandFrameCancelButton(XCommandFrame frame);

}  // namespace kestrom
