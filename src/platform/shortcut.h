// Shortcuts: freedesktop desktop entries for menu groups and the desktop.
#pragma once

#include <cstdint>
#include <string>

#include "core/exceptions.h"

namespace kestrom {

// A shortcut could not be written; the message names the link and the reason. `SystemError` is the errno
// value behind it, or 0 when the input was at fault.
class EShortcutError : public Exception {
 public:
  EShortcutError(std::string message, int system_error) : Exception(std::move(message)), system_error_(system_error) {}
  int SystemError() const { return system_error_; }

 private:
  int system_error_;
};

// Writes a shortcut at `link_path`: a freedesktop.org desktop entry of type Application,
//
//   [Desktop Entry]
//   Version=1.0                      (the entry uses nothing newer, and every reader knows 1.0)
//   Type=Application
//   Name=<the link's file name without its extension>
//   Comment=<description>            (only when not empty)
//   Exec=<target> <arguments>        (each quoted as desktop entries require; see below)
//   Path=<working_folder>            (only when not empty)
//   Icon=<icon_file>                 (only when not empty)
//   Terminal=false
//
// `arguments` is one command line in the Windows convention (blanks separate, double quotes group, backslashes
// escape quotes); it is split into arguments by those rules, and each argument, like the target, is written so
// that a launcher hands it to the program unchanged: quoted when it holds a blank or a character reserved by
// the desktop entry format, "%" doubled.
//
// `icon_index` picks an icon inside a Windows icon file or the icon of a document class; desktop entries name
// one icon file or theme icon and have no such index, so it is ignored: with no `icon_file` the entry names no
// icon and the desktop shows its own default for applications.
//
// The link's folder must exist (menu group folders are made by their own item first); it is not created.
// The entry is written to a temporary file in that folder and renamed over `link_path`, so an existing link is
// replaced whole or not at all. A link placed directly in the user's desktop folder (XDG_DESKTOP_DIR) is made
// executable by its owner, which desktops require before they launch it, and is marked trusted through
// `gio set` when gio and a session bus are present (best effort: a failure there is not an error, and gio is
// given two seconds at most).
//
// Raises EShortcutError when the entry cannot be written, or when a value cannot be represented in a desktop
// entry (text that is not UTF-8 or holds control characters other than tab and line breaks, an empty target,
// a link path without a file name). Any thread.
void CreateShortcut(const std::string& link_path, const std::string& description, const std::string& target,
                    std::int32_t icon_index, const std::string& icon_file, const std::string& working_folder,
                    const std::string& arguments);

}  // namespace kestrom
