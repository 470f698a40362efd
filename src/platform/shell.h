// Shell execution: opening documents, folders and URLs, starting programs, printing, by verb.
#pragma once

#include <string>

namespace kestrom {

// Verb indices of ShellExecute.
inline constexpr int kShellVerbOpen = 0;
inline constexpr int kShellVerbPrint = 1;
inline constexpr int kShellVerbInstall = 2;
inline constexpr int kShellVerbExplore = 3;

// Performs `verb` on `file`; true when the action was started.
//
// `file` is a path or a URL ("scheme:..." with a scheme of two or more characters that names no existing
// file). A relative path is taken from `working_folder` when one is given, else from the current folder.
// `working_folder` (may be empty: the current folder) becomes the current folder of whatever is started; it
// must exist. `parameters` (may be empty) is a Windows-style command line, split into arguments by the
// Windows rules; only programs receive them.
//
//   open     a program (a regular file the user may execute) is started directly with `parameters`, in a
//            session of its own, with no descriptor above 2; anything else (document, folder, URL), and an
//            executable file the system cannot run (no executable format: a desktop entry, say), is handed to
//            xdg-open as an absolute path or the URL. xdg-open hands programs to a text editor, hence the split.
//   explore  xdg-open on a folder; false for anything that is not a folder.
//   print    `lp FILE` for an existing regular file; false when lp is not installed.
//   install  not supported: always false.
//
// Helpers (xdg-open, lp) report success by exit status 0; xdg-open's 1 to 4 (syntax, missing file, no tool,
// action failed) give false. A helper still running after a few seconds has handed over to the program it
// started (some desktops keep xdg-open until that program ends): the call answers true and the helper's exit
// status is collected in the background, so no zombie is left. Blocks for at most those few seconds.
// Any thread.
bool ShellExecute(int verb, const std::string& file, const std::string& working_folder, const std::string& parameters);

// The same with the verb as text: "open", "print", "install" or "explore", in any letter case; empty text is
// "open". Any other verb gives false.
bool ShellExecute(const std::string& verb, const std::string& file, const std::string& working_folder,
                  const std::string& parameters);

// ShellExecute with verb 0 (open), no working folder and no parameters.
bool ShellOpen(const std::string& file);

// Tells the desktop that file associations may have changed: refreshes the MIME cache of the programs folder
// of this run (update-desktop-database, when installed), so that added or removed desktop entries take effect
// for "open with". Best effort; never fails.
void NotifyAssociationsChanged();

}  // namespace kestrom
