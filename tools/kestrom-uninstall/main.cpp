// kestrom-uninstall: removes an installed application by replaying its uninstall log.
//
//   kestrom-uninstall /file:"LOG" [--yes] [--quiet]
//
// Loads the log, asks for confirmation on the terminal (unless --yes), undoes every entry from the last to the
// first (files, shortcuts, registry values and keys, the uninstall entry, the log itself), removes the install
// and group folders the log names once they are empty, and reports what could not be removed. Exit status: 0
// everything removed; 1 the log does not load, the user declined, or entries remain (the log is then kept with
// exactly those entries, so that the uninstall can be run again); 2 bad usage.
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
  XOwned<TXUndo> log(XCreate<TXUndo>());
  if (!LoadObjectFromFile(options.log_path, &NewFiler<TXUninstallFiler>, log.get())) {
    std::cerr << "kestrom-uninstall: " << options.log_path << ": not an uninstall log that loads (error "
              << ThreadErrorData().Code << ")\n";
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
  const int answer = ShowMessageDialog("Remove " + title + " and everything its setup installed?",
                                      "Uninstall", kIconQuestion, XCommandFrame::kCmdYesNo, kMrYes);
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
    for (TXUICustomItem* item : log->Items()) std::cerr << "  " << item->ClassName() << " " << item->GetDisplayText() << "\n";
    std::error_code error;
    fs::create_directories(fs::path(options.log_path).parent_path(), error);
    if (SaveObjectToFile(options.log_path, &NewFiler<TXUninstallFiler>, log.get())) {
      std::cerr << "kestrom-uninstall: they are kept in " << options.log_path << "; run the uninstall again later\n";
    }
    return kExitFault;
  }
  // Everything is undone. A log that an earlier, partial run saved again no longer holds its own deletion.
  std::error_code error;
  fs::remove(options.log_path, error);
  RemoveEmptyFolder(fs::path(options.log_path).parent_path().string());
  if (!options.quiet) std::cout << title << " was removed.\n";
  return kExitOk;
}
