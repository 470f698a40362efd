// The private test home.
#include "support/sandbox.h"

#include <cstdlib>
#include <random>
#include <stdexcept>

namespace kestrom::testing {

namespace {

// Makes one new folder under TMPDIR, or /tmp when TMPDIR is unset or empty, named with a random
// number. create_directory fails when the name already exists, so up to 100 names are tried before
// giving up with an exception.
std::filesystem::path MakeUniqueRoot() {
  const char* tmp = std::getenv("TMPDIR");
  const std::filesystem::path base = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
  std::random_device device;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = base / ("kestrom-test-" + std::to_string(device()));
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error)) return candidate;
  }
  throw std::runtime_error("cannot create a test sandbox under " + base.string());
}

}  // namespace

Sandbox::Sandbox() : root_(MakeUniqueRoot()) {
  namespace fs = std::filesystem;
  const char* folders[] = {"home",    "home/.config", "home/.local/share", "home/.cache", "home/.local/state",
                           "runtime", "tmp"};
  // Every folder is made before any variable points at it, so each variable names an existing
  // folder.
  for (const char* folder : folders) fs::create_directories(root_ / folder);
  // The runtime folder gets exactly owner read, write and search permissions, replacing whatever
  // the umask left.
  fs::permissions(root_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);

  environment_.Set("HOME", (root_ / "home").string());
  environment_.Set("XDG_CONFIG_HOME", (root_ / "home/.config").string());
  environment_.Set("XDG_DATA_HOME", (root_ / "home/.local/share").string());
  environment_.Set("XDG_CACHE_HOME", (root_ / "home/.cache").string());
  environment_.Set("XDG_STATE_HOME", (root_ / "home/.local/state").string());
  environment_.Set("XDG_RUNTIME_DIR", (root_ / "runtime").string());
  environment_.Set("TMPDIR", (root_ / "tmp").string());
  // An all-users run (CI runs as root) would otherwise use the system-wide registry store.
  environment_.Set("KESTROM_REGISTRY", (root_ / "home/.config/kestrom/registry.sqlite3").string());
  environment_.Set("KESTROM_RUN_SCOPE", "user");  // a per-user run even as root: nothing outside the sandbox
  environment_.Set("XDG_CONFIG_DIRS", std::nullopt);
  environment_.Set("XDG_DATA_DIRS", std::nullopt);
}

// The error_code overload of remove_all is used, so a failed removal is ignored here instead of
// throwing from the destructor.
Sandbox::~Sandbox() {
  std::error_code error;
  std::filesystem::remove_all(root_, error);
}

}  // namespace kestrom::testing
