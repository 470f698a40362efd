// kestrom-pack build's package checks: the uninstall log's folder, the uninstaller, the launched file, file targets.
#include "package_lint.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "install/model/app_item.h"
#include "install/model/file_items.h"
#include "install/model/file_set_items.h"
#include "install/model/folder_items.h"
#include "install/model/install.h"

namespace kestrom::pack {

namespace {

// The folder macros whose folders do not exist before the install: the package has to create them.
constexpr std::string_view kInstallFolder = "<install>";
constexpr std::string_view kUninstallFolder = "<ui>";

// The folder macro that `path` starts with; empty when none.
std::string_view LeadingFolderMacro(std::string_view path) {
  for (std::string_view macro : FolderMacros()) {
    if (path.starts_with(macro)) return macro;
  }
  return {};
}

// `path` in one spelling: each run of "/" as one "/", and none right after a leading folder macro (whose value
// ends with "/" already).
std::string Normal(std::string_view path) {
  const std::string_view macro = LeadingFolderMacro(path);
  std::string result(macro);
  std::string_view rest = path.substr(macro.size());
  if (!macro.empty()) {
    while (rest.starts_with('/')) rest.remove_prefix(1);
  }
  for (char c : rest) {
    if (c == '/' && !result.empty() && result.back() == '/') continue;
    result += c;
  }
  return result;
}

// The folder of the normal file path `path`: up to its last "/", else its leading folder macro (empty when none).
std::string FolderOf(const std::string& path) {
  const std::string_view macro = LeadingFolderMacro(path);
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash < macro.size()) return std::string(macro);
  return path.substr(0, slash + 1);
}

// The folder `folder` in its normal spelling, ending with "/" unless it is a folder macro alone.
std::string AsFolder(std::string_view folder) {
  std::string result = Normal(folder);
  if (!result.empty() && result.back() != '/' && result != LeadingFolderMacro(result)) result += '/';
  return result;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string FolderMacroList() {
  std::string list;
  for (std::string_view macro : FolderMacros()) list += (list.empty() ? "" : ", ") + std::string(macro);
  return list;
}

// Whether the install run performs `item` (an undo-only item is merely copied into the log; an empty condition
// never holds).
bool MayRun(const TXUICustomItem& item) { return !item.IsUndo && !item.Condition.Empty(); }

// The file a file, text file, copy or rename item writes (these are the items whose FileName is a target); null
// for other items.
const std::string* TargetFileName(const TXUICustomItem& item) {
  if (const auto* file = dynamic_cast<const TXUIFileItem*>(&item)) return &file->FileName;
  if (const auto* text = dynamic_cast<const TXUITextFileItem*>(&item)) return &text->FileName;
  if (const auto* copy = dynamic_cast<const TXUICopyFileItem*>(&item)) return &copy->FileName;
  if (const auto* rename = dynamic_cast<const TXUIRenameFileItem*>(&item)) return &rename->FileName;
  return nullptr;
}

// What the items of a package leave on disk, as normal paths in macro form.
class XPackagePaths {
 public:
  explicit XPackagePaths(const TXInstall& package) {
    for (const TXUICustomItem* item : package.Items()) {
      if (item == nullptr || !MayRun(*item)) continue;
      if (dynamic_cast<const TXUIDelFolderItem*>(item) != nullptr) continue;
      if (const auto* folder = dynamic_cast<const TXUIFolderItem*>(item)) {
        made_folders_.push_back(AsFolder(folder->FolderName));
      } else if (const auto* copy_set = dynamic_cast<const TXUICopyFilesItem*>(item)) {
        made_folders_.push_back(AsFolder(copy_set->FolderName));
        copies_file_set_ = true;
        file_set_folders_.emplace_back(AsFolder(copy_set->FolderName), copy_set->IncludeSubFolders);
      } else if (const auto* rename_set = dynamic_cast<const TXUIRenameFilesItem*>(item)) {
        file_set_folders_.emplace_back(AsFolder(rename_set->FolderName), rename_set->IncludeSubFolders);
      } else if (const std::string* target = TargetFileName(*item)) {
        files_.push_back(Normal(*target));
        // Writing a file creates its folder; a rename needs the folder to be there already.
        if (dynamic_cast<const TXUIRenameFileItem*>(item) == nullptr) made_folders_.push_back(FolderOf(files_.back()));
      }
    }
  }

  // Whether the normal folder `folder` exists when the run saves its logs: a system folder as it stands, or a
  // folder an item creates (with its parents).
  bool FolderExists(const std::string& folder) const {
    if (folder.empty()) return false;
    if (folder == LeadingFolderMacro(folder) && folder != kInstallFolder && folder != kUninstallFolder) return true;
    return std::any_of(made_folders_.begin(), made_folders_.end(),
                       [&](const std::string& made) { return made.starts_with(folder); });
  }

  // Whether an item may write a file (a file, text file, copy or rename item, or a file-set copy).
  bool InstallsAnyFile() const { return !files_.empty() || copies_file_set_; }

  // Whether an item may put a file at the normal path `file` (a file-set item counts for every file of its folder).
  bool Installs(const std::string& file) const {
    if (std::find(files_.begin(), files_.end(), file) != files_.end()) return true;
    const std::string folder = FolderOf(file);
    return std::any_of(file_set_folders_.begin(), file_set_folders_.end(), [&](const auto& set) {
      return !set.first.empty() && (folder == set.first || (set.second && folder.starts_with(set.first)));
    });
  }

 private:
  std::vector<std::string> files_;
  std::vector<std::string> made_folders_;
  std::vector<std::pair<std::string, bool>> file_set_folders_;  // folder, and whether its sub-folders count too
  bool copies_file_set_ = false;
};

// `paths` is null when the folder may exist before the install.
void CheckLog(const TXUIAppItem& app, const std::string& name, const std::string& path, const XPackagePaths* paths,
              std::vector<XPackageFinding>& findings) {
  if (app.UILog.empty()) {
    findings.push_back({path, "optSaveLog is set but UILog is empty, so the uninstall log cannot be saved and " + name +
                                  " cannot be removed later; name a file in a folder that an item creates, such as "
                                  "\"<ui>orvel.log\" with a TXUIFolderItem for \"<ui>\""});
    return;
  }
  const std::string log = Normal(app.UILog);
  if (LeadingFolderMacro(log).empty()) {
    if (!log.starts_with('/')) {
      findings.push_back({path, Quoted(app.UILog) +
                                    " starts with no folder macro, so the uninstall log would be saved in whatever "
                                    "folder the setup program runs in; use a folder that an item creates, such as "
                                    "\"<ui>\""});
    }
    return;  // a fixed path names a folder of this machine, which the package cannot know about
  }
  const std::string folder = FolderOf(log);
  if (paths != nullptr && !paths->FolderExists(folder)) {
    findings.push_back({path, "no item creates the folder " + Quoted(folder) + " that the uninstall log " +
                                  Quoted(app.UILog) + " is saved in, so the log cannot be saved at install time and " +
                                  name +
                                  " cannot be removed later; add {\"class\": \"TXUIFolderItem\", "
                                  "\"FolderName\": " +
                                  Quoted(folder) + "} to Items"});
  }
}

// `paths` is null when the uninstaller may be installed before the install.
void CheckUninstaller(const TXUIAppItem& app, const std::string& path, const XPackagePaths* paths,
                      std::vector<XPackageFinding>& findings) {
  if (app.UIExe.empty()) {
    findings.push_back({path,
                        "optSaveLog is set but UIExe is empty, so the uninstall entry starts no uninstaller; "
                        "install kestrom-uninstall with a TXUIFileItem and name it here, such as "
                        "\"<install>kestrom-uninstall\""});
    return;
  }
  const std::string program = Normal(app.UIExe);
  if (paths != nullptr && !LeadingFolderMacro(program).empty() && !paths->Installs(program)) {
    findings.push_back({path, "no item installs " + Quoted(app.UIExe) +
                                  ", so the uninstall entry would start a program that is not there; add a "
                                  "TXUIFileItem with \"FileName\": " +
                                  Quoted(app.UIExe)});
  }
}

void CheckLaunch(const TXUIAppItem& app, const std::string& path, const XPackagePaths& paths,
                 std::vector<XPackageFinding>& findings) {
  const std::string launched = Normal(app.Launch);
  if (!LeadingFolderMacro(launched).empty() && !paths.Installs(launched)) {
    findings.push_back({path, "no item installs " + Quoted(app.Launch) +
                                  ", so there is nothing to start after installing; install it with a TXUIFileItem "
                                  "or correct the name"});
  }
}

void CheckTarget(const std::string& file_name, const std::string& path, std::vector<XPackageFinding>& findings) {
  if (!LeadingFolderMacro(file_name).empty()) return;
  if (file_name.empty()) {
    findings.push_back({path, "FileName is empty, so the item has no file to write"});
  } else if (file_name.starts_with('/')) {
    findings.push_back({path, Quoted(file_name) +
                                  " is a fixed path; start it with a folder macro such as <install>, <pf> or "
                                  "<appdata>, so that it follows the folder and the user the package is installed "
                                  "for"});
  } else {
    findings.push_back({path, Quoted(file_name) +
                                  " starts with no folder macro, so the file would be written into whatever folder "
                                  "the setup program runs in; start it with one of " +
                                  FolderMacroList()});
  }
}

}  // namespace

const std::vector<std::string_view>& FolderMacros() {
  static const std::vector<std::string_view> macros = {
      "<install>", "<ui>",  "<old>",  "<exe>",  "<data>",    "<win>",   "<sys>",     "<tmp>",
      "<pf>",      "<wpf>", "<home>", "<desk>", "<appdata>", "<mydoc>", "<mymusic>", "<mypictures>"};
  return macros;
}

std::vector<XPackageFinding> LintPackage(const TXInstall& package) {
  const XPackagePaths paths(package);
  // An update or an add-on installs into a product that is there already: its files and folders may come from
  // that product's install. A package that installs no file at all (a search script) names files of the
  // installed product in Launch.
  const bool extends_installed_product = package.optAppUpdate || package.optAppAddOn;
  const bool check_launch = !extends_installed_product && paths.InstallsAnyFile();
  std::vector<XPackageFinding> findings;
  for (std::int32_t i = 0; i < package.AppItems().Count(); ++i) {
    const TXUIAppItem& app = *package.AppItems()[i];
    const std::string path = "AppItems[" + std::to_string(i) + "].";
    const std::string name = app.Title.empty() ? "the application" : app.Title;
    if (app.optSaveLog) {
      CheckLog(app, name, path + "UILog", extends_installed_product ? nullptr : &paths, findings);
      CheckUninstaller(app, path + "UIExe", extends_installed_product ? nullptr : &paths, findings);
    }
    if (check_launch) CheckLaunch(app, path + "Launch", paths, findings);
  }
  for (std::int32_t i = 0; i < package.Items().Count(); ++i) {
    const TXUICustomItem* item = package.Items()[i];
    const std::string* target = item != nullptr ? TargetFileName(*item) : nullptr;
    if (target != nullptr) CheckTarget(*target, "Items[" + std::to_string(i) + "].FileName", findings);
  }
  return findings;
}

}  // namespace kestrom::pack
