// Uninstall logs: CreateUndoLog, the uninstall entry and its registration items, SaveUndoLog, RunUndo, CleanRunKey.
#include "install/run/undo_log.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <set>

#include "install/model/app_item.h"
#include "install/model/file_items.h"
#include "install/model/install.h"
#include "install/model/install_filer.h"
#include "install/model/install_state.h"
#include "install/model/registry_items.h"
#include "install/run/item_work.h"
#include "lang/lg.h"
#include "lang/word_ids.h"
#include "persistence/filer.h"
#include "platform/case_fold.h"
#include "platform/expander.h"
#include "platform/shell.h"

namespace kestrom {
namespace {

// `text` folded for comparisons that ignore letter case; a text that is not UTF-8 compares as it stands.
std::string Folded(std::string_view text) { return platform::FoldCase(text).value_or(std::string(text)); }

// A text shorter than the prefix never matches. Only the first prefix.size() bytes of `text` are
// folded and compared, so "APP_i3" against "App_i" compares the folded "APP_i" with the folded
// "App_i" and matches.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && Folded(text.substr(0, prefix.size())) == Folded(prefix);
}

// The log path in an uninstall command line: the text between /file:" and the next double quote.
std::string LogPathOfCommandLine(const std::string& command_line) {
  static constexpr std::string_view kFileSwitch = "/file:\"";
  // If no closing quote follows, the path runs to the end of the text. For example, "\"u.exe\"
  // /file:\"C:\\a.log\"" gives C:\a.log, and a text without /file:" gives an empty path.
  const std::size_t start = command_line.find(kFileSwitch);
  if (start == std::string::npos) return {};
  const std::size_t begin = start + kFileSwitch.size();
  const std::size_t end = command_line.find('"', begin);
  return command_line.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// The "UninstallString" of entry `name` under `root`; empty when it cannot be read.
std::string ReadUninstallString(HKEY root, const std::string& name) {
  // Any registry exception gives an empty text, so ChooseUninstallEntryName treats an unreadable
  // entry as one that names no log instead of failing.
  try {
    TXRegistry registry(KEY_READ);
    registry.SetRootKey(root);
    if (!registry.OpenKeyReadOnly(std::string(kUninstallKey) + "\\" + name)) return {};
    return registry.ValueExists("UninstallString") ? registry.ReadString("UninstallString") : std::string();
  } catch (const std::exception&) {
    return {};
  }
}

// round(part / whole × 100), halves to even, at least `floor`.
int Percent(std::int64_t part, std::int64_t whole, int floor) {
  // A whole of zero or less counts as complete. For example, 1 of 50 gives nearbyint(2.0) = 2, and
  // 1 of 200 gives 0.5, which rounds to 0 in the default mode and is then raised to `floor`.
  const int value = whole <= 0 ? 100 : static_cast<int>(std::nearbyint(100.0 * part / whole));
  return std::clamp(value, floor, 100);
}

}  // namespace

XOwned<TXUndo> CreateUndoLog(const TXInstall& package, const TXUIAppItem& app, bool all_users_run) {
  XOwned<TXUndo> log(XCreate<TXUndo>());
  log->SetLgID(InstallState().InstallLgID);
  log->MainAppItem()->Assign(const_cast<TXUIAppItem*>(&app));
  log->optAdminRequired = package.optAdminRequired || all_users_run;
  log->optRestart = package.optRestart;
  log->Design().Assign(const_cast<TXUIDesignObject*>(&package.Design()));
  return log;
}

std::vector<std::string> ReadUninstallEntryNames(HKEY root) {
  try {
    TXRegistry registry(KEY_READ);
    registry.SetRootKey(root);
    // A missing uninstall key gives the same empty list as a failure.
    if (!registry.OpenKeyReadOnly(kUninstallKey)) return {};
    std::vector<std::string> names = registry.GetKeyNames();
    // The sort has to come first because std::unique removes only adjacent duplicates.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
  } catch (const std::exception&) {
    return {};
  }
}

std::string ChooseUninstallEntryName(const std::string& log_title, const std::string& log_path,
                                     const std::vector<std::string>& existing_names, HKEY root) {
  std::vector<std::string> candidates;
  // The candidates are the existing names equal to the title, or starting with title + "_i",
  // ignoring case. For title "App", "app", "App_i1" and "APP_i7" are candidates, but "App2" is
  // not.
  const std::string counted_prefix = log_title + "_i";
  for (const std::string& name : existing_names) {
    if (Folded(name) == Folded(log_title) || StartsWithIgnoringCase(name, counted_prefix)) {
      candidates.push_back(name);
    }
  }
  const std::string folded_log_path = Folded(log_path);
  // An entry whose UninstallString names the same log path (ignoring case) is reused, so another
  // install with the same log updates that entry instead of adding a second one.
  for (const std::string& name : candidates) {
    if (Folded(LogPathOfCommandLine(ReadUninstallString(root, name))) == folded_log_path) return name;
  }
  std::set<std::string> taken;
  for (const std::string& name : candidates) taken.insert(Folded(name));
  std::string name = log_title;
  // Only candidates count as taken. With taken {"app", "app_i1"}, "App" and then "App_i1" are
  // taken, so the result is "App_i2".
  for (int counter = 1; taken.count(Folded(name)) != 0; ++counter) name = counted_prefix + std::to_string(counter);
  return name;
}

// Both paths are quoted so that spaces survive. LogPathOfCommandLine reads back the text after
// /file:".
std::string UninstallCommandLine(const TXUIAppItem& app) { return "\"" + app.UIExe + "\" /file:\"" + app.UILog + "\""; }

void RegisterUninstall(TXInstall& package, const TXUIAppItem& app, TXUndo& log,
                       const std::vector<std::string>& existing_names, HKEY root) {
  if (!app.optSaveLog || InstallState().RunConditions.Contains(cdCardMode)) return;
  const std::string entry_name = ChooseUninstallEntryName(app.LogTitle, log.MainAppItem()->UILog, existing_names, root);
  const std::string key_name = std::string(kUninstallKey) + "\\" + entry_name;
  const std::uint32_t lg_id = InstallState().InstallLgID;
  auto info = [&](const char* name) { return app.UIInfo.Text(name, lg_id); };
  // The folder label uses the language of the install run, and CR LF separates the folder from the
  // localized "Comments" text.
  const std::string comments =
      LgText(kWordUninstallFolderLabel) + ": " + Expand(app.Folder) + "\r\n" + info("Comments");
  const std::pair<const char*, std::string> values[] = {
      {"DisplayName", app.Title},
      {"DisplayIcon", app.Icon},
      {"DisplayVersion", app.Version},
      {"Publisher", info("Publisher")},
      {"URLInfoAbout", info("URLInfoAbout")},
      {"URLUpdateInfo", info("URLUpdateInfo")},
      {"HelpLink", info("HelpLink")},
      {"Contact", info("Contact")},
      {"Comments", comments},
      {"UninstallString", UninstallCommandLine(app)},
  };
  // The key item is appended ahead of its ten values and the log deletion, in the order the
  // package's Items then hold them.
  TXUIRegKeyItem::CreateItem(&package, eoShow, true, root, key_name, optrNone)->LogIdx = app.LogIdx;
  for (const auto& [name, text] : values) {
    TXUIRegValItem::CreateItem(&package, eoIgnore, true, root, key_name, name, text, optrString, optrNone)->LogIdx =
        app.LogIdx;
  }
  TXUIDelFileItem* delete_log = TXUIDelFileItem::CreateItem(&package, eoIgnore, app.UILog);
  delete_log->IsUndo = true;
  delete_log->LogIdx = app.LogIdx;
}

bool SaveUndoLog(TXUndo& log) {
  const std::string path = log.MainAppItem()->UILog;
  std::error_code error;
  // Errors from the existence check go into `error` rather than throwing, so a failed check counts
  // as no old log.
  if (std::filesystem::exists(path, error)) {
    try {
      XOwned<TXUndo> old_log(XCreate<TXUndo>());
      // A load that answers false leaves the new log unmerged. Exceptions are caught below.
      if (LoadObjectFromFile(path, &NewFiler<TXUninstallFiler>, old_log.get())) {
        // Reversing makes front insertion restore the old order. Old [A, B, C] becomes [C, B, A];
        // inserting C, then B, then A at 0 gives [A, B, C, new entries...].
        old_log->Items().Reverse();
        // Taking each old entry from the front and inserting the kept ones at the front of the new log leaves
        // the kept old entries, in their old order, ahead of the new entries.
        while (old_log->Items().Count() > 0) {
          // `entry` now owns the extracted item. A repeated entry is destroyed when `entry` goes
          // out of scope, and a kept one is released into the log.
          XOwned<TXUICustomItem> entry(old_log->Items().Extract(0));
          // The scan covers old entries already inserted, so duplicates within the old log also
          // end up as one entry.
          const bool repeated = std::any_of(log.Items().begin(), log.Items().end(),
                                            [&](const TXUICustomItem* item) { return SameItem(entry.get(), item); });
          if (!repeated) log.Items().Insert(0, entry.release());
        }
      }
    } catch (const std::exception&) {
      // An unreadable old log is replaced by the new one.
    }
  }
  // The save happens even when the merge failed or was skipped.
  return SaveObjectToFile(path, &NewFiler<TXUninstallFiler>, &log);
}

bool RunUndo(TXUndo& log, bool full_uninstall, const XInstallProgress& progress) {
  RegisterInstallItemWork();
  if (full_uninstall) {
    // Before CleanRunKey runs, the registry step is reported with an empty text at 0%.
    if (progress) progress(isReg, {}, 0);
    CleanRunKey(log);
  }
  bool result = true;
  // Walking from the end means deleting `position` never shifts entries still to be visited, and
  // entries are replayed in reverse of the order they were logged.
  for (std::int32_t position = log.Items().Count() - 1; position >= 0; --position) {
    TXUICustomItem* entry = log.Items()[position];
    const std::int32_t count = log.Items().Count();
    if (progress) progress(entry->Section, entry->GetDisplayText(), Percent(count - position, count, 2));
    entry->SaveUndo = false;
    try {
      XOwned<TXUICustomItem> discarded;
      result = entry->Execute(discarded);
    } catch (const std::exception&) {
      continue;  // the entry keeps its place; the result stays that of the previous entry
    }
    // Only entries that succeed leave the log, so a later replay of the saved log retries the
    // failures.
    if (result) log.Items().Delete(position);
  }
  NotifyAssociationsChanged();
  return result;
}

void CleanRunKey(const TXUndo& log) {
  std::vector<std::string> removed_files;
  for (std::int32_t i = log.Items().Count() - 1; i >= 0; --i) {
    if (const auto* delete_file = dynamic_cast<const TXUIDelFileItem*>(log.Items()[i])) {
      const std::string path = Expand(delete_file->FileName);
      // Empty expansions are skipped because find("") always succeeds, which would delete every
      // log-on value.
      if (!path.empty()) removed_files.push_back(Folded(path));
    }
  }
  try {
    TXRegistry registry(KEY_ALL_ACCESS);
    registry.SetRootKey(HKEY_CURRENT_USER);
    // The key is opened without being created, so an absent key means there is nothing to clean.
    if (!registry.OpenKey(kRunKey, false)) return;
    for (const std::string& name : registry.GetValueNames()) {
      try {
        const std::string command_line = Folded(registry.ReadString(name));
        if (command_line.empty()) continue;
        const bool starts_removed_file =
            std::any_of(removed_files.begin(), removed_files.end(),
                        [&](const std::string& path) { return command_line.find(path) != std::string::npos; });
        if (starts_removed_file) registry.DeleteValue(name);
      } catch (const std::exception&) {
        // A value that cannot be read or deleted is left as it is.
      }
    }
  } catch (const std::exception&) {}
}

}  // namespace kestrom
