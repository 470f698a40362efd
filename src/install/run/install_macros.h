// Install path macros: "<install>", "<group>", "<old>" and "<ui>" from the install state.
#pragma once

#include <string>

namespace kestrom {

class TXInstall;

// The owner under which the install expander is registered with the path macro expander registry.
class xInstallPath {};

// Registers the install expander (once; later calls do nothing). The program calls it at start-up, after the
// system and application expanders, like every unit that contributes macros.
void InitializeInstallMacros();
// Unregisters it (at shutdown, or in tests).
void FinalizeInstallMacros();

// The install expander: every "<install>" by InstallFolder, then "<group>" by GroupName, then "<old>" by
// OldFolder, then "<ui>" by UninstallFolder (exact, case-sensitive). Any thread, once start-up is over.
std::string ExpandInstallMacros(const std::string& text);

// The folder of the uninstall logs for `package`: "<pf>Uninstall Information/" followed by the package's UIExt
// in an all-users run or for a package with optAdminRequired, else "<wpf>Uninstall Information/" followed by
// UIExt; expanded, with a trailing "/". The install run stores it as UninstallFolder when it starts.
std::string UninstallFolderFor(const TXInstall& package, bool all_users_run);

}  // namespace kestrom
