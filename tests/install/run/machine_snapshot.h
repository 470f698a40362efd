// Snapshots of what an install run may change, to compare a machine before and after: the files under a folder
// and the keys and values of the registry store.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/special_folders.h"

namespace kestrom::testing {

// A file's content as a snapshot shows it: short text as it is, anything else by its size and a hash.
inline std::string ContentForSnapshot(const std::string& content) {
  bool text = content.size() <= 200;
  for (const char c : content) text = text && (c == '\n' || (c >= ' ' && c <= '~'));
  return text ? content
              : std::to_string(content.size()) + " bytes #" + std::to_string(std::hash<std::string>{}(content));
}

// Every file, folder and link under `root` with its type, mode, time and content. Left out: the registry store's
// folder (SnapshotRegistry reads the store) and the program's state folder (its journals; a test checks that
// none is left), which are the program's own and may be made by any run.
inline std::string SnapshotFiles(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  const std::string store_folder = fs::path(DefaultRegistryStorePath()).parent_path().string();
  std::string state = KestromStateFolder();
  if (!state.empty()) state.pop_back();
  std::ostringstream out;
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const std::string path = entry.path().string();
    if (path.rfind(store_folder, 0) == 0 || (!state.empty() && path.rfind(state, 0) == 0)) continue;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) continue;
    std::string line = std::to_string(info.st_mode) + " ";
    if (S_ISREG(info.st_mode)) {
      std::ifstream in(path, std::ios::binary);
      line += std::to_string(info.st_mtim.tv_sec) + " " +
              ContentForSnapshot(std::string(std::istreambuf_iterator<char>(in), {}));
    } else if (S_ISLNK(info.st_mode)) {
      line += fs::read_symlink(entry.path()).string();
    }
    entries[path] = line;
  }
  for (const auto& [path, line] : entries) out << path << ": " << line << "\n";
  return out.str();
}

// Every key and value below the per-user and the all-users roots.
inline std::string SnapshotRegistry() {
  std::ostringstream out;
  for (const HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    TXRegistry registry(KEY_READ);
    registry.SetRootKey(root);
    std::vector<std::string> pending{""};
    while (!pending.empty()) {
      const std::string key = pending.back();
      pending.pop_back();
      if (!registry.OpenKeyReadOnly(key.empty() ? "\\" : key)) continue;
      out << root << " [" << key << "]\n";
      for (const std::string& name : registry.GetValueNames()) {
        const std::optional<XRegValue> value = registry.ReadValue(name);
        out << "  " << name << " " << (value ? value->Type : 0) << " "
            << (value ? std::string(value->Data.begin(), value->Data.end()) : "") << "\n";
      }
      for (const std::string& child : registry.GetKeyNames()) pending.push_back(key + "\\" + child);
    }
  }
  return out.str();
}

// The run journals left in the program's state folder.
inline std::vector<std::string> JournalsLeft() {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator entry(KestromStateFolder(), error), end; !error && entry != end; entry.increment(error)) {
    names.push_back(entry->path().filename().string());
  }
  return names;
}

}  // namespace kestrom::testing
