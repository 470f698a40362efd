// The benchmark's private home folder and the environment that points into it.
#include "bench_home.h"

#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>

namespace kestrom::bench {

namespace {

namespace fs = std::filesystem;

// Each attempt draws a fresh random suffix, because create_directory answers false when the name
// already exists (the error code is ignored), so a clash simply moves on to the next name; after
// 100 clashes or failures it throws.
fs::path MakeUniqueRoot() {
  const char* tmp = std::getenv("TMPDIR");
  const fs::path base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  std::random_device device;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = base / ("kestrom-bench-" + std::to_string(device()));
    std::error_code error;
    if (fs::create_directory(candidate, error)) return candidate;
  }
  throw std::runtime_error("cannot create a benchmark home under " + base.string());
}

void SetVariable(const char* name, const std::string& value) {
  if (setenv(name, value.c_str(), 1) != 0) throw std::runtime_error(std::string("cannot set ") + name);
}

}  // namespace

BenchHome::BenchHome() : root_(MakeUniqueRoot()) {
  for (const char* folder :
       {"home/.config/kestrom", "home/.local/share", "home/.cache", "home/.local/state", "runtime", "tmp"}) {
    fs::create_directories(root_ / folder);
  }
  // Replace sets the runtime folder to exactly owner read, write and execute (0700), whatever the
  // umask let create_directories give it.
  fs::permissions(root_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  SetVariable("HOME", (root_ / "home").string());
  SetVariable("XDG_CONFIG_HOME", (root_ / "home/.config").string());
  SetVariable("XDG_DATA_HOME", (root_ / "home/.local/share").string());
  SetVariable("XDG_CACHE_HOME", (root_ / "home/.cache").string());
  SetVariable("XDG_STATE_HOME", (root_ / "home/.local/state").string());
  SetVariable("XDG_RUNTIME_DIR", (root_ / "runtime").string());
  // TMPDIR is only overwritten here, after MakeUniqueRoot has already read the caller's value to
  // place the root.
  SetVariable("TMPDIR", Temporary().string());
  SetVariable("KESTROM_REGISTRY", (root_ / "home/.config/kestrom/registry.sqlite3").string());
  SetVariable("KESTROM_RUN_SCOPE", "user");
  unsetenv("XDG_CONFIG_DIRS");
  unsetenv("XDG_DATA_DIRS");
}

// The error_code overload keeps the destructor from throwing; a failed removal silently leaves the
// folder behind.
BenchHome::~BenchHome() {
  std::error_code error;
  fs::remove_all(root_, error);
}

}  // namespace kestrom::bench
