// kestrom-pack build and show: install packages from and to package scripts (JSON).
#pragma once

#include <string>

namespace kestrom::pack {

// Builds the package script at `script_path` into the install package `out_path` (written through a temporary
// file; nothing is written when the script has an error). Answers the exit status (0, 1 for a script or file
// error, reported on standard error with the script's path and the offending key).
int BuildPackage(const std::string& script_path, const std::string& out_path);

// Prints the package at `package_path` as a package script on standard output. Embedded file data and the
// top image are written into `extract_folder` and named by the script's "Source" keys, so that building the
// printed script gives the same package.
int ShowPackage(const std::string& package_path, const std::string& extract_folder);

// Prints, as Markdown, every class a package script may use with its properties, their kinds and defaults.
int PrintScriptReference();

}  // namespace kestrom::pack
