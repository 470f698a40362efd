// kestrom-pack build and show: install packages from and to package scripts (JSON).
#pragma once

#include <string>

#include "core/object.h"

namespace kestrom {
class TXInstall;
}

namespace kestrom::pack {

// The package that the package script at `script_path` describes, with the bytes of the files its "Source" keys
// name (relative paths from the script's folder). Raises EScriptError (object_script.h), naming the script and
// the offending key, when the script cannot be read or has an error.
XOwned<TXInstall> ReadPackageScript(const std::string& script_path);

// Builds the package script at `script_path` into the install package `out_path` (written through a temporary
// file; nothing is written when the script has an error). The package checks (package_lint.h) are printed on
// standard error as warnings, one line each, naming the script and the key; with `strict` they are errors and
// nothing is written. Answers the exit status (0, 1 for a script or file error or, with `strict`, a finding).
int BuildPackage(const std::string& script_path, const std::string& out_path, bool strict = false);

// Prints the package at `package_path` as a package script on standard output. Embedded file data and the
// top image are written into `extract_folder` and named by the script's "Source" keys, so that building the
// printed script gives the same package.
int ShowPackage(const std::string& package_path, const std::string& extract_folder);

// Prints, as Markdown, every class a package script may use with its properties, their kinds and defaults.
int PrintScriptReference();

}  // namespace kestrom::pack
