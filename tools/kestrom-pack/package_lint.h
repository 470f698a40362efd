// kestrom-pack build's package checks: faults that a package may be built with but that break installing it or
// removing it later.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrom {
class TXInstall;
}

namespace kestrom::pack {

// One fault of a package: the script key path of the offending value ("AppItems[0].UILog", "Items[3].FileName")
// and what is wrong with it, for a person.
struct XPackageFinding {
  std::string KeyPath;
  std::string Text;
};

// The macros that stand for a folder (their values end with "/"), which every installed path should start with:
// the install expander's "<install>", "<ui>" and "<old>" (install/run/install_macros.h), the program's "<exe>"
// and "<data>" (platform/vo_app.h), and the system service's folders (platform/vo_system.h; its "<com>" and
// "<user>" are names, not folders).
const std::vector<std::string_view>& FolderMacros();

// The findings for `package`, applications first, then items, each in script order:
//   - an application with optSaveLog whose UILog is empty, does not start with a folder macro, or lies in a
//     folder that no item creates (the log is saved after the items ran, into an existing folder only);
//   - an application with optSaveLog whose UIExe is empty or names, after a folder macro, a file no item installs;
//   - an application whose Launch names, after a folder macro, a file no item installs;
//   - a file, text file, copy or rename item whose FileName does not start with a folder macro.
// Paths are compared as written, macros unexpanded (runs of "/" and a "/" after a folder macro do not count).
// A folder exists at install time when it is one of the system's folders as it stands (a folder macro other than
// "<install>" and "<ui>"), or when an item that may run creates it or a folder below it: a folder item, a
// file-set copy into it, or a file, text file or copy item writing a file into it. An update or add-on package
// (optAppUpdate, optAppAddOn) installs into a product that is there already, so whether an item makes the log's
// folder, the uninstaller or the launched file is not asked of it; nor is the launched file of a package that
// installs no file at all (a search script names the installed program). Pure: reads the package only.
std::vector<XPackageFinding> LintPackage(const TXInstall& package);

}  // namespace kestrom::pack
