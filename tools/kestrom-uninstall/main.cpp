// kestrom-uninstall: removes an installed application by replaying its uninstall log.
//
//   kestrom-uninstall /file:"LOG" [--yes] [--quiet]
//
// Loads the log, asks for confirmation on the terminal (unless --yes), undoes every entry from the last to the
// first (files, shortcuts, registry values and keys, the uninstall entry, the log itself), removes the install
// and group folders the log names once they are empty, and reports what could not be removed. Exit status: 0
// everything removed; 1 the log is refused or does not load, the user declined, or entries remain (the log is
// then kept with exactly those entries, so that the uninstall can be run again); 2 bad usage.
//
// What is carried out as a log (tools/kestrom-uninstall/log_file.h, install/model/install_filer.h):
// - Only a regular file: a FIFO, device, socket or folder is refused without being opened. A symbolic link, as
//   the log or on the way to it, is followed; the log is then written again and removed where it really is.
// - Only an uninstall log: a container without identity in its file record whose main object is a TXUndo. An
//   install package, a language pack or anything else is refused before any item is read, and left untouched.
// - Run as root, only a log that no other user could have written or put in place: the log, each folder from /
//   down to it and each link followed must be owned by root and not writable by group or others; a folder with
//   the sticky bit (/tmp) may be writable by others, as only root may replace root's entries in it. The checks
//   are made on the descriptors that are then read.
// - The entries that remain are written back (to a temporary file renamed over the log) only over the file
//   that was loaded, or where it was when the log removed itself; never over anything that took its place.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/message_dialog.h"
#include "install/model/app_item.h"
#include "install/model/custom_ui.h"
#include "install/model/folder_items.h"
#include "install/model/install_filer.h"
#include "install/run/console_dialogs.h"
#include "install/run/undo_log.h"
#include "kestrom-uninstall/log_file.h"
#include "persistence/error_codes.h"
#include "persistence/filer.h"
#include "platform/expander.h"
#include "platform/special_folders.h"
#include "support/tool_environment.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrom;

constexpr int kExitOk = 0;
constexpr int kExitFault = 1;
constexpr int kExitUsage = 2;

constexpr std::string_view kUsage =
    "usage: kestrom-uninstall /file:\"LOG\" [--yes] [--quiet]\n"
    "  /file:LOG   the uninstall log of the application to remove (also --file=LOG)\n"
    "  --yes, -y   do not ask for confirmation\n"
    "  --quiet     print no progress\n";

struct Options {
  std::string log_path;
  bool yes = false;
  bool quiet = false;
};

std::string Dequoted(std::string text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return text;
}

// The value of `argument` when it is the log switch (/file:LOG, -file:LOG, --file=LOG), else nullopt.
std::optional<std::string> LogSwitchValue(std::string_view argument) {
  for (std::string_view prefix : {"/file:", "-file:", "--file="}) {
    if (argument.rfind(prefix, 0) == 0) return Dequoted(std::string(argument.substr(prefix.size())));
  }
  return std::nullopt;
}

// Parses the arguments; false (with a message) on anything it does not know.
bool ParseArguments(int argc, char** argv, Options& options, bool& help) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (std::optional<std::string> log_path = LogSwitchValue(argument)) {
      options.log_path = *log_path;
    } else if (argument == "--yes" || argument == "-y" || argument == "/yes") {
      options.yes = true;
    } else if (argument == "--quiet" || argument == "-q") {
      options.quiet = true;
    } else if (argument == "--help" || argument == "-h" || argument == "/?") {
      help = true;
    } else {
      std::cerr << "kestrom-uninstall: unknown argument \"" << argument << "\"\n";
      return false;
    }
  }
  return true;
}

// Removes `folder` when it exists and is empty. Folders above it are left alone: the log removes the folders
// the install created.
void RemoveEmptyFolder(const std::string& folder) {
  std::error_code error;
  if (folder.empty() || !fs::is_directory(folder, error) || !fs::is_empty(folder, error)) return;
  fs::remove(folder, error);
}

// Why the log did not load, for the message after its path.
std::string LoadFailure() {
  const TXErrorData& error = ThreadErrorData();
  constexpr std::string_view kNotALog = "not an uninstall log";
  if (error.Text.rfind(kNotALog, 0) == 0) return error.Text;
  const std::string detail = !error.Text.empty() ? error.Text : ContainerErrorText(error.Code);
  return std::string(kNotALog) + " that loads (error " + std::to_string(error.Code) + ")" +
         (detail.empty() ? "" : ": " + detail);
}

// Writes the entries that remain in `log` back into its file, only over the file that was loaded (or where it
// was, when the log removed itself meanwhile), through a temporary file renamed over it.
void KeepRemainingEntries(TXUndo& log, const tools::XLogFile& file) {
  const std::string& path = file.Path();
  if (file.PlaceNow() == tools::XLogPlace::kOther) {
    std::cerr << "kestrom-uninstall: " << path << " was replaced while the uninstall ran; the entries that "
              << "remain are not saved\n";
    return;
  }
  std::error_code error;
  fs::create_directories(fs::path(path).parent_path(), error);
  if (!SaveObjectToFile(path, &NewFiler<TXUninstallFiler>, &log)) {
    std::cerr << "kestrom-uninstall: cannot keep them in " << path << ": " << ThreadErrorData().Text << "\n";
    return;
  }
  std::cerr << "kestrom-uninstall: they are kept in " << path << "; run the uninstall again later\n";
}

// Whether others may add names to `folder` (the sticky /tmp and its like): such a folder is nobody's own and is
// never removed with the log.
bool IsSharedFolder(const std::string& folder) {
  std::error_code error;
  const fs::perms permissions = fs::status(folder, error).permissions();
  return !error && (permissions & (fs::perms::sticky_bit | fs::perms::others_write)) != fs::perms::none;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  bool help = false;
  if (!ParseArguments(argc, argv, options, help)) {
    std::cerr << kUsage;
    return kExitUsage;
  }
  if (help) {
    std::cout << kUsage;
    return kExitOk;
  }
  if (options.log_path.empty()) {
    std::cerr << "kestrom-uninstall: no uninstall log given\n" << kUsage;
    return kExitUsage;
  }

  tools::XToolEnvironment environment;
  // An install that was cut short is put back first: it may have replaced the very log given here.
  tools::RecoverInterruptedInstalls("kestrom-uninstall");
  // Run as root, the log may do anything: it must be one that only root could have written.
  const tools::XLogWriters writers = ::geteuid() == 0 ? tools::XLogWriters::kRootOnly : tools::XLogWriters::kAnyone;
  std::string refusal;
  const std::unique_ptr<tools::XLogFile> log_file = tools::XLogFile::Open(options.log_path, writers, &refusal);
  if (log_file == nullptr) {
    std::cerr << "kestrom-uninstall: " << refusal << "\n";
    return kExitFault;
  }
  XOwned<TXUndo> log(XCreate<TXUndo>());
  const bool loaded = LoadUninstallLog(log_file->Stream(), *log);
  log_file->Close();
  if (!loaded) {
    std::cerr << "kestrom-uninstall: " << options.log_path << ": " << LoadFailure() << "\n";
    return kExitFault;
  }
  // A per-user install removed by root (root installed for its own account, KESTROM_RUN_SCOPE=user): the removal
  // must be root's per-user run as well, with its own folders and registry store, whatever the environment says
  // now. The program starts again in that scope before anything is looked up.
  if (IsAllUsersRun() && !log->optAdminRequired) {
    ::setenv("KESTROM_RUN_SCOPE", "user", 1);
    ::execv("/proc/self/exe", argv);
    std::cerr << "kestrom-uninstall: cannot start again as a per-user run: " << std::strerror(errno) << "\n";
    return kExitFault;
  }
  TXUIAppItem& app = *log->MainAppItem();
  const std::string title = app.Title.empty() ? options.log_path : app.Title;

  SetMessageDialogs(std::make_shared<TXConsoleDialogs>(std::cin, std::cout, options.yes));
  const int answer = ShowMessageDialog("Remove " + title + " and everything its setup installed?", "Uninstall",
                                       kIconQuestion, XCommandFrame::kCmdYesNo, kMrYes);
  if (answer != kMrYes) {
    std::cout << "Nothing was removed.\n";
    return kExitFault;
  }

  // The folders to remove once empty: the install folder, and every folder the log itself removes (group
  // folders), whose removal fails while something else is still inside.
  std::vector<std::string> folders = {Expand(app.Folder)};
  for (TXUICustomItem* item : log->Items()) {
    if (auto* folder = dynamic_cast<TXUIDelFolderItem*>(item)) folders.push_back(Expand(folder->FolderName));
  }

  const bool quiet = options.quiet;
  const XInstallProgress progress = [quiet](TXUISection, const std::string& text, int percent) {
    if (!quiet && !text.empty()) std::cout << "[" << percent << "%] " << text << "\n";
  };
  tools::RunOnWorker([&] { return RunUndo(*log, true, progress); });
  SetMessageDialogs(nullptr);

  for (const std::string& folder : folders) RemoveEmptyFolder(folder);

  if (log->Items().Count() > 0) {
    std::cerr << "kestrom-uninstall: " << log->Items().Count() << " entries could not be removed:\n";
    for (TXUICustomItem* item : log->Items())
      std::cerr << "  " << item->ClassName() << " " << item->GetDisplayText() << "\n";
    KeepRemainingEntries(*log, *log_file);
    return kExitFault;
  }
  // Everything is undone. A log that an earlier, partial run saved again no longer holds its own deletion.
  std::error_code error;
  if (log_file->PlaceNow() == tools::XLogPlace::kSameFile) fs::remove(log_file->Path(), error);
  const std::string log_folder = fs::path(log_file->Path()).parent_path().string();
  if (!IsSharedFolder(log_folder)) RemoveEmptyFolder(log_folder);
  if (!options.quiet) std::cout << title << " was removed.\n";
  return kExitOk;
}
