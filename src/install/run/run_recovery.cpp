// Finding the journals of install runs that are gone and putting their changes back.
#include "install/run/run_recovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <optional>
#include <string_view>

#include "core/event_log.h"
#include "install/run/run_changes.h"
#include "install/run/run_journal.h"
#include "platform/descriptor.h"
#include "platform/special_folders.h"

namespace kestrom {

namespace {

// Opens `path` and takes its lock without waiting; -1 when it is not a regular file, its run still holds it, or
// (for root) another user could have written it. The file must still have that name once locked: a run that
// finished, or another program recovering it, may have removed it meanwhile.
int OpenUnlocked(const std::string& path) {
  XScopedDescriptor file(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.Get() < 0) return -1;
  struct stat opened {};
  if (::fstat(file.Get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return -1;
  if (::geteuid() == 0 && (opened.st_uid != 0 || (opened.st_mode & (S_IWGRP | S_IWOTH)) != 0)) {
    LogError("install", "\"" + path +
                            "\" is not a journal of this system's runs (another user could write it): "
                            "left alone");
    return -1;
  }
  if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) return -1;
  struct stat named {};
  if (::lstat(path.c_str(), &named) != 0 || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) {
    return -1;
  }
  return file.Release();
}

// True when the process whose id begins `text` ("PID-...") may still run (a process id that is reused errs on
// the safe side).
bool IsProcessAlive(std::string_view text) {
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (error != std::errc() || pid <= 0) return false;
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return names;
  while (const dirent* entry = ::readdir(listing)) names.emplace_back(entry->d_name);
  ::closedir(listing);
  return names;
}

std::optional<XRecoveredRun> Recover(const std::string& path) {
  XScopedDescriptor file(OpenUnlocked(path));
  if (file.Get() < 0) return std::nullopt;
  std::optional<XRunJournalContent> content = ReadRunJournal(file.Get());
  if (!content) {
    LogError("install", "\"" + path + "\" is not a run's journal: left alone");
    return std::nullopt;
  }
  XRecoveredRun run;
  run.Title = content->Title;
  run.JournalPath = path;
  run.Committed = content->Committed;
  run.Changes = content->Changes.size();
  if (content->Cut) LogError("install", "the journal \"" + path + "\" ends in a damaged record");
  XRunChanges changes(std::move(content->Changes), content->StorePath);
  run.Leftovers = changes.RemoveInterruptedWrites(content->Pid);
  if (run.Committed) {
    changes.Commit();
  } else {
    run.Left = changes.Rollback();
  }
  ::unlink(path.c_str());
  LogEvent(run.Left == 0 ? XEventKind::kInfo : XEventKind::kError, "install", RecoveredRunText(run));
  return run;
}

}  // namespace

std::vector<XRecoveredRun> RecoverInterruptedRuns() {
  std::vector<XRecoveredRun> runs;
  const std::string folder = KestromStateFolder();
  if (folder.empty()) return runs;
  for (const std::string& name : NamesIn(folder)) {
    const std::string path = folder + name;
    if (name.starts_with(kNewRunJournalPrefix) && name.ends_with(".new")) {
      // A journal that never took its name: its run had not begun to change anything. Its process may be
      // between creating and locking it: only the journal of a process that is gone goes.
      if (IsProcessAlive(name.substr(kNewRunJournalPrefix.size()))) continue;
      XScopedDescriptor file(OpenUnlocked(path));
      if (file.Get() >= 0) ::unlink(path.c_str());
      continue;
    }
    if (!name.starts_with(kRunJournalPrefix) || !name.ends_with(kRunJournalSuffix)) continue;
    if (std::optional<XRecoveredRun> run = Recover(path)) runs.push_back(std::move(*run));
  }
  return runs;
}

std::string RecoveredRunText(const XRecoveredRun& run) {
  const std::string product = "\"" + run.Title + "\"";
  std::string text;
  if (run.Committed) {
    text = "An install of " + product + " had completed; the copies it kept for undoing it were removed.";
  } else {
    text = "An interrupted install of " + product + " was undone: " + std::to_string(run.Changes) +
           " changes were put back";
    text += run.Left == 0 ? "." : ", " + std::to_string(run.Left) + " of them could not be (see the log).";
  }
  return text;
}

}  // namespace kestrom
