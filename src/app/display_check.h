// Whether the Qt platform the program will use has a display to connect to, told before Qt starts.
#pragma once

#include <optional>
#include <string>

namespace kestrom {

// Why no window can be shown, from the environment: QT_QPA_PLATFORM (empty: xcb, or wayland for a Wayland
// session), DISPLAY and WAYLAND_DISPLAY. Nullopt when a display is named (whether it can really be opened is
// learnt when Qt connects) or the platform needs none (offscreen, minimal, vnc, ...).
std::optional<std::string> MissingDisplayReason();

// Installs a Qt message handler for the start of Qt: warnings are held back, and a fatal message (Qt cannot
// connect to the display, or finds no usable platform plugin) prints "kestrom: cannot open the display: " and
// the held-back reason on one line and ends the process with `exit_code` (instead of aborting). Call
// ReleaseStartupMessages once the QApplication exists: the held-back messages are printed and Qt's own handler
// is restored.
void HoldStartupMessages(int exit_code);
void ReleaseStartupMessages();

}  // namespace kestrom
