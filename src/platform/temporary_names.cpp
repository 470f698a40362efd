// Temporary names with the writer's process id, and telling an interrupted write's leftovers by name.
#include "platform/temporary_names.h"

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <random>

namespace kestrom {

namespace {

// True when `rest` is one or more groups of digits joined by "-".
bool IsDigitGroups(std::string_view rest) {
  if (rest.empty() || rest.front() == '-' || rest.back() == '-') return false;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    if (c == '-' ? rest[i - 1] == '-' : (c < '0' || c > '9')) return false;
  }
  return true;
}

// True when `name` has `marker` + "PID-" after its first character, followed by digit groups and then
// `ending`.
bool HasMarkedSuffix(std::string_view name, std::string_view marker, pid_t pid, std::string_view ending) {
  if (!name.ends_with(ending)) return false;
  name.remove_suffix(ending.size());
  const std::string tag = std::string(marker) + std::to_string(pid) + "-";
  const std::size_t at = name.rfind(tag);
  return at != std::string_view::npos && at > 0 && IsDigitGroups(name.substr(at + tag.size()));
}

}  // namespace

std::string TemporaryNameSuffix() {
  static std::atomic<std::uint64_t> counter{0};
  thread_local const std::uint64_t salt = std::random_device{}();
  return std::to_string(::getpid()) + "-" + std::to_string(salt) + "-" + std::to_string(counter.fetch_add(1));
}

bool IsInterruptedWriteName(std::string_view name, pid_t pid) {
  const std::string link = ".kestrom-link-" + std::to_string(pid) + "-";
  if (name.starts_with(link) && name.ends_with(".tmp")) {
    return IsDigitGroups(name.substr(link.size(), name.size() - link.size() - 4));
  }
  if (name.starts_with(".") && HasMarkedSuffix(name, ".tmp-", pid, "")) return true;
  return HasMarkedSuffix(name, ".new-", pid, "");
}

}  // namespace kestrom
