// A private home for tests: HOME, the XDG folders, TMPDIR and XDG_RUNTIME_DIR point into a temporary folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "support/scoped_environment.h"

namespace kestrom::testing {

// Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, XDG_STATE_HOME, XDG_RUNTIME_DIR and TMPDIR at
// fresh folders under one temporary root, points KESTROM_REGISTRY at a registry store inside it, and unsets
// XDG_CONFIG_DIRS/XDG_DATA_DIRS so nothing of the real user leaks in. The destructor restores the previous environment
// and removes the root. Not thread-safe: create it before tests start threads (the test main does, once per process).
class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::filesystem::path& Root() const { return root_; }
  std::filesystem::path Home() const { return root_ / "home"; }

 private:
  std::filesystem::path root_;
  ScopedEnvironment environment_;
};

}  // namespace kestrom::testing
