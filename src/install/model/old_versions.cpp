// The searches for installed versions: registry and folder search items, the uninstaller command-line rules
// and the version range test.
#include "install/model/old_versions.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "install/model/install.h"
#include "install/model/install_state.h"
#include "install/model/search_items.h"
#include "install/model/versions.h"
#include "platform/expander.h"
#include "platform/file_version.h"
#include "platform/registry.h"

namespace kestrom {

namespace {

bool FileExists(const std::string& path) {
  std::error_code error;
  // The error_code overload keeps a missing or unreadable path from throwing; such a path, like an
  // empty one, gives false.
  return !path.empty() && std::filesystem::is_regular_file(path, error);
}

std::string WithTrailingDelimiter(const std::string& folder) {
  // An empty folder becomes "/", and "C:/App" becomes "C:/App/".
  if (!folder.empty() && folder.back() == '/') return folder;
  return folder + "/";
}

std::string FileNameOfPath(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The candidate of a registry search: the folder of the file named by the item's registry value followed by
// its FileName; empty when the key or value is missing or the registry fails.
std::string RegistryCandidate(const TXUIRegSearchVersionItem& item) {
  try {
    XOwned<TXRegistry> registry = XMakeOwned<TXRegistry>(KEY_ALL_ACCESS);
    // The root goes through EffectiveRootID, so without elevation an HKEY_LOCAL_MACHINE search
    // reads HKEY_CURRENT_USER.
    registry->SetRootKey(EffectiveRootID(item.RootID));
    if (!registry->OpenKey(item.KeyName, false)) return {};
    if (!registry->ValueExists(item.ValueName)) return {};
    const std::string command_line = registry->ReadString(item.ValueName);
    // For example, the value "C:/App/unins.exe" /x yields C:/App/unins.exe by the first-quote
    // rule, so the candidate is C:/App/ followed by FileName.
    return FolderOfPath(PathFromUninstallCommand(command_line)) + item.FileName;
  } catch (const std::exception&) {
    return {};
  }
}

// The found file's version when `candidate` exists and its version lies in the item's range.
bool MatchesRange(const TXUICustomSearchVersionItem& item, const std::string& candidate, TNxVersion& version) {
  // `version` is written only when the file exists. Both ends of the range are parsed from the
  // item's texts on every call.
  if (!FileExists(candidate)) return false;
  version = GetFileVersion(candidate);
  return VersionInRange(version, ParseVersion(item.FromVersion), ParseVersion(item.ToVersion), item.Options);
}

}  // namespace

std::string PathFromUninstallCommand(std::string_view command_line) {
  static constexpr std::string_view kMarkers[] = {"-f\"", "/file:\"", "\"/UNINST=", " \"", "\""};
  // Markers are tried in table order, not by where they occur. For uninst.exe -f"C:/App/log.dat"
  // the -f rule gives C:/App/log.dat.
  for (std::string_view marker : kMarkers) {
    const std::size_t at = command_line.find(marker);
    if (at == std::string_view::npos) continue;
    const std::size_t start = at + marker.size();
    const std::size_t end = command_line.find('"', start);
    // With no closing quote the length is npos, which takes the rest of the text.
    return std::string(command_line.substr(start, end == std::string_view::npos ? end : end - start));
  }
  return std::string(command_line);
}

std::string FolderOfPath(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  // "C:/App/x.exe" gives "C:/App/", and a bare name gives an empty folder.
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

void TXInstall::SearchOldVersions() {
  BuildSectionLists();
  TXInstallState& state = InstallState();
  // Results of a previous search are cleared first. For each Find kind, the first item that
  // matches fills its folder, and later items of that kind are skipped.
  state.OldVersion.clear();
  state.OldFolder.clear();
  state.ReinstallFolder.clear();
  for (TXUICustomItem* item : search_items_) {
    auto* search = dynamic_cast<TXUICustomSearchVersionItem*>(item);
    if (search == nullptr) continue;
    if (search->Find == optfOld) {
      if (!state.OldFolder.empty()) continue;
    } else if (search->Find == optfReinstall) {
      if (!state.ReinstallFolder.empty()) continue;
    } else {
      continue;
    }
    // Expansion changes the item's fields in place.
    search->ExpandMacros();
    std::string candidate;
    if (const auto* registry_search = dynamic_cast<const TXUIRegSearchVersionItem*>(search)) {
      candidate = RegistryCandidate(*registry_search);
    } else if (dynamic_cast<const TXUIFolderSearchVersionItem*>(search) != nullptr) {
      // A folder search names the full path in FileName. Any other search class leaves the
      // candidate empty, which never matches.
      candidate = search->FileName;
    }
    TNxVersion version;
    if (!MatchesRange(*search, candidate, version)) continue;
    if (search->Find == optfOld) {
      state.OldFolder = FolderOfPath(candidate);
      state.OldVersion = version.ToString();
    } else {
      state.ReinstallFolder = FolderOfPath(candidate);
    }
  }
}

// Tests only the items whose Find equals `find`, checking them against `folder` rather than where
// they point. It answers true at the first match, and an exception gives false.
bool TXInstall::FindVersionInFolder(const std::string& folder, TXUISearchOptions find) {
  BuildSectionLists();
  try {
    const std::string base = WithTrailingDelimiter(folder);
    for (TXUICustomItem* item : search_items_) {
      auto* search = dynamic_cast<TXUICustomSearchVersionItem*>(item);
      if (search == nullptr || search->Find != find) continue;
      // FileName is overwritten by its expansion, which stays in the item.
      search->FileName = Expand(search->FileName);
      std::string candidate;
      if (dynamic_cast<const TXUIRegSearchVersionItem*>(search) != nullptr) {
        candidate = base + search->FileName;
      } else if (dynamic_cast<const TXUIFolderSearchVersionItem*>(search) != nullptr) {
        // A folder search keeps only the name part: folder D:/Prog with FileName C:/X/app.exe
        // gives D:/Prog/app.exe. A registry search appends FileName whole.
        candidate = base + FileNameOfPath(search->FileName);
      } else {
        continue;
      }
      TNxVersion version;
      if (MatchesRange(*search, candidate, version)) return true;
    }
  } catch (const std::exception&) {
    return false;
  }
  return false;
}

}  // namespace kestrom
