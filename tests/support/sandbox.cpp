// The private test home.
#include "support/sandbox.h"

#include <cstdlib>
#include <random>
#include <stdexcept>

namespace kestrom::testing {

namespace {

std::optional<std::string> GetEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::filesystem::path MakeUniqueRoot() {
  const char* tmp = std::getenv("TMPDIR");
  const std::filesystem::path base = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
  std::random_device device;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate = base / ("kestrom-test-" + std::to_string(device()));
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error)) return candidate;
  }
  throw std::runtime_error("cannot create a test sandbox under " + base.string());
}

}  // namespace

Sandbox::Sandbox() : root_(MakeUniqueRoot()) {
  namespace fs = std::filesystem;
  const char* folders[] = {"home", "home/.config", "home/.local/share", "home/.cache", "home/.local/state",
                           "runtime", "tmp"};
  for (const char* folder : folders) fs::create_directories(root_ / folder);
  fs::permissions(root_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);

  Set("HOME", (root_ / "home").string());
  Set("XDG_CONFIG_HOME", (root_ / "home/.config").string());
  Set("XDG_DATA_HOME", (root_ / "home/.local/share").string());
  Set("XDG_CACHE_HOME", (root_ / "home/.cache").string());
  Set("XDG_STATE_HOME", (root_ / "home/.local/state").string());
  Set("XDG_RUNTIME_DIR", (root_ / "runtime").string());
  Set("TMPDIR", (root_ / "tmp").string());
  Set("XDG_CONFIG_DIRS", std::nullopt);
  Set("XDG_DATA_DIRS", std::nullopt);
}

Sandbox::~Sandbox() {
  for (const auto& [name, value] : saved_) {
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
  }
  std::error_code error;
  std::filesystem::remove_all(root_, error);
}

void Sandbox::Set(const char* name, const std::optional<std::string>& value) {
  if (saved_.find(name) == saved_.end()) saved_[name] = GetEnv(name);
  if (value) setenv(name, value->c_str(), 1);
  else unsetenv(name);
}

}  // namespace kestrom::testing
