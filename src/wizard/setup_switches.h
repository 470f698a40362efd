// The setup program's command-line switches: the unattended run's switches, checked, and those of a restart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "platform/params.h"

namespace kestrom {

// The choices of the advanced pages, given on the command line instead (-folder, -group, -components). Each
// that is set replaces what the pages would start from once the packages are loaded.
struct XInstallChoices {
  std::optional<std::string> Folder;                    // absolute, ending in "/"
  std::optional<std::string> Group;                     // a menu folder name (may hold "/" for a sub-folder)
  std::optional<std::vector<std::uint8_t>> Components;  // the optional components wanted, by number

  bool Any() const { return Folder || Group || Components; }
};

// What the command line asks for, beyond the switches a restarted copy receives ("-mode:", "-lg:", "-d:"):
//
//   -silent              the whole setup without a window, in typical mode; every question takes its default
//   -folder:PATH         the install folder (a relative PATH counts from the working folder)
//   -group:NAME          the menu folder
//   -components:N,N,...  the optional components to install, by number (empty: none of them)
//   -log:FILE            a text log of the run (a relative FILE counts from the working folder)
//
// Switches start with "-" or "/" and take their value after ":" (TNxParams's rules); names ignore letter case.
struct XSetupSwitches {
  bool Help = false;  // "-help", "-h" or "-?": the usage is wanted, nothing else
  bool Silent = false;
  XInstallChoices Choices;
  std::optional<std::string> LogFile;  // absolute

  // The unattended switches again, quoted, for the command line of a new setup program after a self-update
  // (empty when there are none): "-silent -folder:\"/opt/x/\" -components:5 -log:\"/tmp/setup.log\"".
  std::string Forwarded() const;
};

// A command line the setup program cannot run with; the message names the argument and what is wrong with it.
class ESetupUsage : public Exception {
 public:
  using Exception::Exception;
};

// The one-paragraph usage text printed with a usage error.
extern const char* const kSetupUsage;

// Reads the switches of `params` (the program path, its first argument, is skipped). Raises ESetupUsage for an
// argument that is not a known switch, a switch without the value it needs or with one it does not take, a
// malformed list of components, a folder or log file that names no path, or a menu folder that leaves the
// menu ("..", a leading "/"). `working_folder` makes relative paths absolute. Any thread.
XSetupSwitches ReadSetupSwitches(const TNxParams& params, const std::string& working_folder);

}  // namespace kestrom
