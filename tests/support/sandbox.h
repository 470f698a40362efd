// A private home for tests: HOME, the XDG folders, TMPDIR and XDG_RUNTIME_DIR point into a temporary folder.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace kestrom::testing {

// Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, XDG_STATE_HOME, XDG_RUNTIME_DIR and TMPDIR at
// fresh folders under one temporary root, and unsets XDG_CONFIG_DIRS/XDG_DATA_DIRS so nothing of the real
// user leaks in. The destructor restores the previous environment and removes the root.
// Not thread-safe: create it before tests start threads (the test main does, once per process).
class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::filesystem::path& Root() const { return root_; }
  std::filesystem::path Home() const { return root_ / "home"; }

 private:
  void Set(const char* name, const std::optional<std::string>& value);

  std::filesystem::path root_;
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace kestrom::testing
