// kestrom-pack install: loads a package, fills the install state from options and runs RunInstall.
#include "install_command.h"

#include <iostream>
#include <memory>

#include "core/error.h"
#include "core/message_dialog.h"
#include "install/model/install.h"
#include "install/model/install_filer.h"
#include "install/model/install_state.h"
#include "install/model/should_run.h"
#include "install/run/console_dialogs.h"
#include "install/run/install_run.h"
#include "persistence/error_codes.h"
#include "persistence/filer.h"
#include "platform/expander.h"
#include "platform/files.h"
#include "support/tool_environment.h"

namespace kestrom::pack_tool {
// Each option is bound to a member that CLI11 fills when it parses; --components is split on
// commas, and each number is checked to lie in 0..255.
InstallCommand::InstallCommand(CLI::App& app) {
  install_ = app.add_subcommand("install", "install a package on this machine (as the setup program does)");
  install_->add_option("PACKAGE", package_, "the install package")->required();
  install_->add_option("--folder", folder_, "install folder (default: the package's default folder)");
  install_->add_option("--group", group_, "Start Menu group (default: the package's default group)");
  install_->add_option("--components", components_, "selected application and component numbers (0-255)")
      ->delimiter(',')
      ->check(CLI::Range(0, 255));
  install_->add_option("--language", lg_id_, "language id of the items and texts (default: the user's)");
  install_->add_flag("--desktop-shortcut", desktop_shortcut_, "create the package's desktop shortcuts");
  install_->add_flag("-y,--yes", yes_, "answer every question with its default (unattended)");
  install_->add_flag("-q,--quiet", quiet_, "print no progress");
}

// True only when the install subcommand appeared on the command line, and only then should Run be
// called.
bool InstallCommand::Parsed() const { return install_->parsed(); }

// The language is set up and interrupted installs are recovered before the package is loaded; the
// exit code is 1 if the package does not load or the install stops, 2 if no folder can be found,
// and 0 on success.
int InstallCommand::Run() const {
  tools::XToolEnvironment environment(lg_id_);
  tools::RecoverInterruptedInstalls("kestrom-pack");
  XOwned<TXInstall> package(XCreate<TXInstall>());
  // The message gives the container's text for the code when there is one, then the code and the
  // thread's error text.
  if (!LoadPackageFile(package_, *package)) {
    const TXErrorData& error = ThreadErrorData();
    const std::string fault = ContainerErrorText(error.Code);
    std::cerr << "kestrom-pack: " << package_ << ": not a package that loads" << (fault.empty() ? "" : ": ") << fault
              << " (error " << error.Code << (error.Text.empty() ? "" : ", ") << error.Text << ")\n";
    return 1;
  }

  const std::uint32_t lg_id = environment.LgID();
  ResetInstallState();
  TXInstallState& state = InstallState();
  state.InstallLgID = lg_id;
  // A folder given with --folder is used as given, but the package's default folder is expanded
  // first; either way a trailing delimiter is added.
  state.InstallFolder = WithTrailingDelimiter(folder_.empty() ? Expand(package->DefaultFolderName) : folder_);
  state.GroupName = group_.empty() ? package->DefaultGroupName : group_;
  state.CreateDesktopShortcut = desktop_shortcut_;
  if (state.InstallFolder.empty()) {
    std::cerr << "kestrom-pack: " << package_ << ": the package names no default folder; give --folder\n";
    return 2;
  }
  package->BuildSectionLists();
  if (components_.empty()) {
    SelectDefaultComponents(*package);
  } else {
    // A list that is given replaces the default selection completely; a number given twice sets
    // the same bit twice.
    state.SelectedComponents.reset();
    for (int component : components_) state.SelectedComponents.set(static_cast<std::size_t>(component));
  }

  // Questions asked during the install are put on the console, and with --yes each takes its
  // default; the dialogs are cleared after the run so that later code does not use them.
  SetMessageDialogs(std::make_shared<TXConsoleDialogs>(std::cin, std::cout, yes_));
  const bool quiet = quiet_;
  // quiet is copied into the closure, and the percent is padded to three columns, so 5 prints as
  // "[  5%]", 42 as "[ 42%]" and 100 as "[100%]"; lines with empty text are skipped.
  const XInstallProgress progress = [quiet](TXUISection, const std::string& text, int percent) {
    if (!quiet && !text.empty())
      std::cout << "[" << (percent < 10 ? "  " : percent < 100 ? " " : "") << percent << "%] " << text << "\n";
  };
  // RunInstall runs through RunOnWorker, and its result is what decides the exit code.
  const bool installed = tools::RunOnWorker([&] { return RunInstall(*package, progress); });
  SetMessageDialogs(nullptr);
  if (!installed) {
    std::cerr << "kestrom-pack: " << package_ << ": the install was stopped or aborted\n";
    return 1;
  }
  if (!quiet_) std::cout << "Installed into " << state.InstallFolder << "\n";
  return 0;
}

}  // namespace kestrom::pack_tool
