// kestrom-pack install: installs a package on this machine with the install run the setup program uses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace kestrom::pack_tool {

// The "install" subcommand:
//   kestrom-pack install PACKAGE [--folder DIR] [--group NAME] [--components N,N,...] [--language LGID]
//                                [--desktop-shortcut] [--yes] [--quiet]
// Loads the package, sets the install state from the options (the folder defaults to the package's
// DefaultFolderName expanded, the group to its DefaultGroupName, the components to its default selection),
// and runs the install on a worker thread while questions are asked on the terminal (--yes answers each with
// its default). Progress goes to standard output unless --quiet. Exit status: 0 installed, 1 the package does
// not load or the run was aborted or stopped, 2 bad usage.
class InstallCommand {
 public:
  explicit InstallCommand(CLI::App& app);
  bool Parsed() const;
  int Run() const;

 private:
  CLI::App* install_ = nullptr;
  std::string package_;
  std::string folder_;
  std::string group_;
  std::vector<int> components_;
  std::uint32_t lg_id_ = 0;
  bool desktop_shortcut_ = false;
  bool yes_ = false;
  bool quiet_ = false;
};

}  // namespace kestrom::pack_tool
