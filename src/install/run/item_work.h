// Registration of the work of every install item class (what Execute does on this machine).
#pragma once

namespace kestrom {

// Registers the work of the file, folder, group, shortcut, registry, initialisation-file, execute,
// system-parameter and window-message items with the model (item_work.h of the model). Once; later calls do
// nothing. RunInstall and RunUndo call it; so does anything that performs items directly.
void RegisterInstallItemWork();

}  // namespace kestrom
