// Registration of the work of every install item class (what Execute does on this machine).
#pragma once

#include <cstdint>

namespace kestrom {

// The error an item records when the data it carries in its package is damaged (its zlib stream is broken or its
// bytes do not match their CRC-32), with the target as text. Damaged package data is never something to pass
// over: the run stops with the abort message whatever the item's error option.
inline constexpr std::int32_t kErrorDamagedPackageData = 33;

// Registers the work of the file, folder, group, shortcut, registry, initialisation-file, execute,
// system-parameter and window-message items with the model (item_work.h of the model). Once; later calls do
// nothing. RunInstall and RunUndo call it; so does anything that performs items directly.
void RegisterInstallItemWork();

}  // namespace kestrom
