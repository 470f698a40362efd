// Uninstall logs: creating them, registering the uninstaller, merging and saving, replaying a log.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "install/model/custom_ui.h"
#include "install/model/enums.h"
#include "platform/registry.h"

namespace kestrom {

class TXInstall;
class TXUIAppItem;

// The install run's progress report: the section of the step, its display text and a percentage 0..100.
// Called on the thread that runs the install or the replay.
using XInstallProgress = std::function<void(TXUISection section, const std::string& text, int percent)>;

// The key under which uninstall entries live, and the key of the programs started at log-on.
inline constexpr const char* kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
inline constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// A new uninstall log for `app` of `package`: language InstallLgID, a copy of `app` (expanded by the caller)
// as its MainAppItem, optAdminRequired when the package has it or `all_users_run`, the package's optRestart
// and a copy of its design. No items.
XOwned<TXUndo> CreateUndoLog(const TXInstall& package, const TXUIAppItem& app, bool all_users_run);

// The names of the uninstall entries under `root` (read access), sorted, without duplicates; empty on any
// failure.
std::vector<std::string> ReadUninstallEntryNames(HKEY root);

// The entry name for a log saved at `log_path` with entry title `log_title`: the existing entry among
// `existing_names` (matched by the log path in its "UninstallString") when there is one, else `log_title`, or
// `log_title` + "_i" + the first counter (from 1) that no existing candidate uses.
std::string ChooseUninstallEntryName(const std::string& log_title, const std::string& log_path,
                                     const std::vector<std::string>& existing_names, HKEY root);

// The uninstall command line: "UIExe" /file:"UILog".
std::string UninstallCommandLine(const TXUIAppItem& app);

// Appends to the package's Items the registration of `app`'s uninstaller (nothing unless `app` has optSaveLog
// and the run conditions lack cdCardMode): the entry key, its ten string values, and the log's own deletion
// (an IsUndo item that only the uninstaller performs). The items carry `app.LogIdx`, so that their undo
// entries go into `log`. An existing entry is reused when its command line names `log`'s UILog.
void RegisterUninstall(TXInstall& package, const TXUIAppItem& app, TXUndo& log,
                       const std::vector<std::string>& existing_names, HKEY root);

// Saves `log` at its MainAppItem's UILog with the uninstall filer. An existing log there is merged first: its
// entries that the new log does not repeat (SameItem) stay in front, in their old order. A log that cannot be
// read is replaced. The folder is not created. Answers the save's success.
bool SaveUndoLog(TXUndo& log);

// Replays `log` from its last entry to its first; each entry that succeeds is removed from the log, those that
// fail stay. With `full_uninstall` the log-on programs that start removed files are dropped first
// (CleanRunKey). Reports each entry to `progress` (may be empty) with a percentage of at least 2. Answers the
// result of the last entry performed (true for an empty log).
bool RunUndo(TXUndo& log, bool full_uninstall, const XInstallProgress& progress);

// Deletes the values of the current user's log-on programs key whose command line contains (ignoring letter
// case) a file that `log` deletes.
void CleanRunKey(const TXUndo& log);

}  // namespace kestrom
