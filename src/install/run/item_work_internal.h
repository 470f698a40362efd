// Shared by the item work files of the install execution: per-family registration and message texts.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace kestrom::internal {

// Register the work of one family of item classes. Called once, by RegisterInstallItemWork.
void RegisterFileItemWork();    // file, text file, copy, rename, delete, file sets, folders
void RegisterSystemItemWork();  // groups, shortcuts, registry, ini store, profiles, execute, system, messages

// The current language's word `id` formatted with `arguments` (texts); the word as it stands when it does not
// format with them.
std::string FormatWordText(std::uint32_t id, std::initializer_list<std::string> arguments);

}  // namespace kestrom::internal
