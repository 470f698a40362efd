// RunInstall: the running-application check, the logs, the item loop with its error options, saving and replay.
#include "install/run/install_run.h"

#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/event_log.h"
#include "core/message_dialog.h"
#include "install/model/app_item.h"
#include "install/model/file_items.h"
#include "install/model/install.h"
#include "install/model/install_state.h"
#include "install/model/registry_items.h"
#include "install/model/should_run.h"
#include "install/run/install_macros.h"
#include "install/run/item_work.h"
#include "install/run/item_work_internal.h"
#include "install/run/run_changes.h"
#include "install/run/run_journal.h"
#include "lang/lg.h"
#include "lang/word_ids.h"
#include "persistence/inflate_ahead.h"
#include "platform/app_windows.h"
#include "platform/expander.h"
#include "platform/file_stream.h"
#include "platform/message_loop.h"
#include "platform/named_mutex.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/special_folders.h"
#include "platform/storage_failure.h"

namespace kestrom {
namespace {

bool IsAllUsersInstall(const TXInstall& package) {
  return InstallState().RunConditions.Contains(cdAllUsers) || package.optAdminRequired;
}

// Waits `duration` while this thread's messages are dispatched, then dispatches what came in meanwhile.
void WaitProcessingMessages(std::chrono::milliseconds duration) {
  platform::MessageLoop& loop = platform::MessageLoop::ForCurrentThread();
  loop.ProcessUntil([] { return false; }, duration);
  loop.ProcessPendingMessages();
}

// Makes sure no application of the package is running; false when one stays open (the user cancelled) or the
// check failed. Expands every application item's macros in place.
bool CheckRunningApplications(TXInstall& package, const XInstallProgress& progress, const XInstallRunOptions& options) {
  bool passed = true;
  try {
    for (std::int32_t i = 0; i < package.AppItems().Count(); ++i) {
      TXUIAppItem* app = package.AppItems()[i];
      app->ExpandMacros();
      if (IsMutexPresent(app->Mutex) && !app->WndTitle.empty()) {
        LogInfo("install", app->Title + " is running: asking it to close");
        if (progress) progress(isTemp, LgText(kWordClosingApplicationProgress) + " " + app->MutexTitle, 1);
        CloseApplicationWindows(app->WndTitle);
        WaitProcessingMessages(options.CloseApplicationWait);
      }
      while (IsMutexPresent(app->Mutex)) {
        const std::string question =
            internal::FormatWordText(kWordRunningApplicationMessage, {app->MutexTitle, app->MutexTitle});
        if (ShowMessageDialog(question, LgText(kWordRunningApplicationCaption), kIconWarning,
                              XCommandFrame::kCmdOKCancel, kMrOk) != kMrOk) {
          passed = false;
          break;
        }
      }
    }
  } catch (const std::exception&) {
    return false;
  }
  return passed;
}

// The message for the error recorded on this thread while `item` ran.
std::string ErrorMessage(const TXErrorData& error, const TXUICustomItem& item) {
  switch (error.Code) {
    case 20: return internal::FormatWordText(kWordFolderCreateFailedMessage, {error.Text});
    case 30:
    case kErrorDamagedPackageData: return internal::FormatWordText(kWordFileWriteFailedMessage, {error.Text});
    default: return internal::FormatWordText(kWordInstallErrorMessage, {item.GetDisplayText()});
  }
}

// Where `log` is saved: its application's UILog.
std::string UndoLogPath(TXUndo& log) {
  const TXUIAppItem* app = log.MainAppItem();
  return app != nullptr ? app->UILog : std::string();
}

// The event log's line for one item that ran: its place, class and display text, and how it ended.
void LogItemOutcome(const TXUICustomItem& item, std::int32_t position, std::int32_t count, bool succeeded,
                    const TXErrorData& error) {
  if (!EventLogActive()) return;
  std::string line = "item " + std::to_string(position + 1) + "/" + std::to_string(count) + " " + item.ClassName() +
                     " \"" + item.GetDisplayText() + "\"";
  // A registry value's display text is its key; the name tells the values apart (the data is not logged).
  if (const auto* value = dynamic_cast<const TXUICustomRegValItem*>(&item)) {
    line += " value \"" + value->ValueName + "\"";
  }
  line += ": ";
  if (error.Code != 0) {
    line += "failed, error " + std::to_string(error.Code);
    if (!error.Text.empty()) line += " (" + error.Text + ")";
    LogError("install", line);
    return;
  }
  line += item.IsUndo ? "kept for the uninstaller" : succeeded ? "done" : "not done";
  LogInfo("install", line);
}

// The fault a test asks for through KESTROM_TEST_FAULT: "fail-after:K" fails the run, "kill-after:K" kills the
// process (SIGKILL), right after the K-th item of the package's list (1-based, whether it ran or not). Anything
// else, or nothing, is no fault.
struct XTestFault {
  enum class Kind { kNone, kFail, kKill };
  Kind kind = Kind::kNone;
  std::int32_t after = 0;
};

XTestFault ReadTestFault() {
  const char* value = std::getenv("KESTROM_TEST_FAULT");
  if (value == nullptr) return {};
  const std::string_view text(value);
  XTestFault fault;
  std::string_view number;
  for (const auto& [prefix, kind] : {std::pair{std::string_view("fail-after:"), XTestFault::Kind::kFail},
                                     std::pair{std::string_view("kill-after:"), XTestFault::Kind::kKill}}) {
    if (text.starts_with(prefix)) {
      fault.kind = kind;
      number = text.substr(prefix.size());
    }
  }
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), fault.after);
  if (fault.kind == XTestFault::Kind::kNone || error != std::errc() || end != number.data() + number.size() ||
      fault.after < 1) {
    return {};
  }
  return fault;
}

// The journal of this run in the state folder; null (logged) when it cannot be made: the run still puts itself
// back when it fails, but a crash of this process would leave its changes.
std::unique_ptr<XRunJournal> CreateJournal(TXInstall& package) {
  const std::string folder = KestromStateFolder();
  std::string error = "no state folder (no home folder)";
  std::unique_ptr<XRunJournal> journal;
  if (!folder.empty()) {
    const TXUIAppItem* app = package.MainAppItem();
    const std::string title = !package.Title.empty() || app == nullptr ? package.Title : app->Title;
    journal = XRunJournal::Create(folder, DefaultRegistryStorePath(), title, &error);
  }
  if (journal) {
    LogInfo("install", "the run's journal: " + journal->Path());
  } else {
    LogError("install", "the run has no journal, so a crash would leave its changes: " + error);
  }
  return journal;
}

// round(position / count × 100) with halves to even, at least 1.
int ItemPercent(std::int32_t position, std::int32_t count) {
  const int value = static_cast<int>(std::nearbyint(100.0 * position / count));
  return value < 1 ? 1 : value;
}

// Where the data of the file items that are to run lies, in the order they run (items whose data is in memory
// have none).
std::vector<XItemLocation> FileDataInRunOrder(const TXInstall& package) {
  std::vector<XItemLocation> locations;
  for (const TXUICustomItem* item : package.Items()) {
    const auto* file = dynamic_cast<const TXUIFileItem*>(item);
    if (file == nullptr || file->IsUndo || !file->Data().HasLocation() || !ShouldRun(*file)) continue;
    locations.push_back(file->Data().Location());
  }
  return locations;
}

}  // namespace

bool RunInstall(TXInstall& package, const XInstallProgress& progress, const XInstallRunOptions& options) {
  RegisterInstallItemWork();
  TXInstallState& state = InstallState();
  const bool all_users = IsAllUsersInstall(package);
  state.UninstallFolder = UninstallFolderFor(package, all_users);

  LogInfo("install", "installing \"" + package.Title + "\" into \"" + Expand("<install>") + "\" (" +
                         std::to_string(package.Items().Count()) + " items" + (all_users ? ", all users" : "") + ")");
  if (!CheckRunningApplications(package, progress, options)) {
    LogError("install", "an application of the package is still running: nothing was installed");
    return false;
  }

  // Logs and uninstall registration. Entries are read where the registration items will write them.
  XOwned<TXUndo> temporary_log(XCreate<TXUndo>());
  TXUndoList logs;
  const HKEY uninstall_root = all_users ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  const std::vector<std::string> entry_names = ReadUninstallEntryNames(EffectiveRootID(uninstall_root));
  for (std::int32_t i = 0; i < package.AppItems().Count(); ++i) {
    TXUIAppItem* app = package.AppItems()[i];
    if (!app->optSaveLog) continue;
    TXUndo* log = CreateUndoLog(package, *app, all_users).release();
    logs.Add(log);
    RegisterUninstall(package, *app, *log, entry_names, uninstall_root);
    LogInfo("install", "uninstall entry for \"" + app->Title + "\": " + UninstallCommandLine(*app));
  }
  package.BuildSectionLists();
  bool result = true;

  if (package.IsReinstallFolder(Expand("<install>"))) state.RunConditions.Include(cdReinstall);
  if (!state.OldFolder.empty()) state.RunConditions.Include(cdOld);
  if (state.SelectedComponents.none()) state.SelectedComponents.set(0);

  // Everything the items change is recorded before it is made, so that a failed run can put it all back, and
  // written to the run's journal first, so that the next program to start can when this process dies.
  XRunChanges changes;
  const std::unique_ptr<XRunJournal> journal = CreateJournal(package);
  changes.SetJournal(journal.get());
  auto recording = std::make_unique<XScopedRunChanges>(changes);
  const XTestFault fault = ReadTestFault();
  {
    // File data left in the package is inflated on the other cores ahead of the item that writes it; the workers
    // stop when the loop ends.
    XInflateAhead inflate_ahead(FileDataInRunOrder(package), XInflateAhead::DefaultThreads());
    const XScopedInflateAhead use_inflate_ahead(inflate_ahead);

    const std::int32_t count = package.Items().Count();
    for (std::int32_t position = 0; position < count; ++position) {
      if (fault.kind != XTestFault::Kind::kNone && position == fault.after) {
        LogError("install", "a test fault after item " + std::to_string(fault.after));
        if (fault.kind == XTestFault::Kind::kKill) ::raise(SIGKILL);
        result = false;
        break;
      }
      TXUICustomItem* item = package.Items()[position];
      if (!ShouldRun(*item)) continue;
      TXUndo* log = item->LogIdx < logs.Count() ? logs[item->LogIdx] : nullptr;
      TXErrorData& error = ThreadErrorData();
      error.Clear();
      (void)TakeStorageFailure();
      XOwned<TXUICustomItem> undo_entry;
      bool succeeded = false;
      try {
        item->ExpandMacros();
        if (progress) progress(item->Section, item->GetDisplayText(), ItemPercent(position, count));
        if (item->IsUndo) {
          undo_entry = item->Clone();
          succeeded = true;
        } else {
          succeeded = item->Execute(undo_entry);
        }
      } catch (...) {
        if (error.Code == 0) error.SetError(5, 0, false, item->GetDisplayText());
        succeeded = false;
        undo_entry.reset();
      }
      // An item that failed because the storage did (full, read-only, failing) stops the run, whatever its error
      // option: passing over it would report an install that is not there.
      const int storage_failure = TakeStorageFailure();
      const bool storage_failed = storage_failure != 0 && (error.Code != 0 || !succeeded);
      // Damaged package data and a failed storage are never passed over, whatever the item's error option.
      const bool must_stop = storage_failed || error.Code == kErrorDamagedPackageData;
      if (storage_failed && error.Code == 0) error.SetError(5, 0, false, item->GetDisplayText());
      LogItemOutcome(*item, position, count, succeeded, error);
      if (storage_failed) {
        LogError("install", "the storage failed (" + std::string(std::strerror(storage_failure)) +
                                "): the run stops whatever the item's error option");
      }
      if (error.Code != 0) {
        succeeded = false;
        const std::string message = ErrorMessage(error, *item);
        if (item->ErrorOptions == eoShow && !must_stop) {
          ShowMessageDialog(message, LgText(kWordInstallErrorCaption), kIconError, XCommandFrame::kCmdOK, kMrOk);
        } else if (item->ErrorOptions == eoAbort || must_stop) {
          ShowMessageDialog(message + "\n" + LgText(kWordInstallAbortedSuffix), LgText(kWordInstallErrorCaption),
                            kIconError, XCommandFrame::kCmdOK, kMrOk);
          result = false;
          break;
        }
      }
      if (undo_entry) {
        if (item->Section == isTemp) {
          temporary_log->Items().Add(undo_entry.release());
        } else if (succeeded && log != nullptr) {
          log->Items().Add(undo_entry.release());
        }
      }
    }
  }

  // New files were written without a flush each; they reach the disk before the logs that record them and
  // before the run answers. A failed flush means written data may be lost: the run reports it and fails.
  std::string flush_failure;
  if (!FlushDeferredWrites(&flush_failure)) {
    LogError("install", "written files cannot be flushed to disk: " + flush_failure);
    ShowMessageDialog(internal::FormatWordText(kWordFileWriteFailedMessage, {flush_failure}),
                      LgText(kWordInstallErrorCaption), kIconError, XCommandFrame::kCmdOK, kMrOk);
    result = false;
  }
  // The logs are changes of the run too: a run that dies before its end leaves no log of a product it took back.
  if (result) {
    for (TXUndo* log : logs) {
      if (SaveUndoLog(*log)) {
        LogInfo("install", "uninstall log saved: " + UndoLogPath(*log));
      } else {
        LogError("install", "the uninstall log \"" + UndoLogPath(*log) + "\" cannot be saved");
        ShowMessageDialog(LgText(kWordUninstallLogFailedMessage), LgText(kWordInstallErrorCaption), kIconWarning,
                          XCommandFrame::kCmdOK, kMrOk);
      }
    }
  }
  if (result && fault.kind != XTestFault::Kind::kNone && fault.after == package.Items().Count()) {
    LogError("install", "a test fault after the uninstall logs");
    if (fault.kind == XTestFault::Kind::kKill) ::raise(SIGKILL);
    result = false;
  }
  recording.reset();
  if (!result) {
    const std::size_t count_changed = changes.Count();
    const std::int32_t left = changes.Rollback();
    LogEvent(left == 0 ? XEventKind::kInfo : XEventKind::kError, "install",
             "the run failed: " + std::to_string(count_changed) + " changes were put back" +
                 (left == 0 ? std::string() : ", " + std::to_string(left) + " of them could not be"));
  } else {
    changes.Commit();
  }
  RunUndo(*temporary_log, false, progress);
  // A failed run put back everything, menus included: there is nothing new to tell the desktop.
  if (result) NotifyAssociationsChanged();
  LogEvent(result ? XEventKind::kInfo : XEventKind::kError, "install",
           result ? "the install run completed" : "the install run was aborted");
  return result;
}

}  // namespace kestrom
