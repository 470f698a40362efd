// The process-wide install state: target folder, group, found installations, selections and run conditions.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>

#include "install/model/enums.h"
#include "platform/registry.h"

namespace kestrom {

// A set of application and component indices (0..255).
using TXComponentSet = std::bitset<256>;

// What the install items, the path macros and the wizard engine share about the current setup run.
// Folder values end with a path delimiter when they are set from a package.
//
// Thread-safety: none, by design. The main thread writes it; a worker that is handed the package (a search,
// the install run) reads and writes it while the main thread leaves it alone until the worker's future
// completes.
struct TXInstallState {
  std::uint32_t InstallLgID = 9;         // language that selects items and texts
  std::string InstallFolder;             // "<install>"
  std::string GroupName;                 // "<group>"
  std::string OldFolder;                 // "<old>": folder of an older installation found
  std::string ReinstallFolder;           // folder where the same product was found installed
  std::string UninstallFolder;           // "<ui>"
  std::string OldVersion;                // version text of the older installation found
  bool CreateDesktopShortcut = false;    // desktop shortcuts are wanted
  TXComponentSet SelectedComponents{1};  // selected AppIdx and Idx values; bit 0 is selected by default
  TXUIConditions RunConditions;          // the conditions that hold for this run
  bool Elevated = false;  // false: registry items and searches use HKEY_CURRENT_USER for HKEY_LOCAL_MACHINE
};

// The install state of this process.
TXInstallState& InstallState();

// Back to the state before a package is loaded: every string empty, CreateDesktopShortcut false,
// SelectedComponents {0}, RunConditions empty, Elevated false. InstallLgID is kept: it follows the language.
void ResetInstallState();

// The registry root an item uses for `root_id`: HKEY_LOCAL_MACHINE becomes HKEY_CURRENT_USER unless the state
// is Elevated; every other value stays.
HKEY EffectiveRootID(HKEY root_id);

}  // namespace kestrom
