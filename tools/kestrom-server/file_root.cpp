// Serving files below the root folder.
#include "file_root.h"

#include <ios>
#include <system_error>

namespace kestrom::setup_server {
namespace {

// Whether `path` is `root` itself or lies below it (both canonical).
bool IsWithin(const std::filesystem::path& path, const std::filesystem::path& root) {
  auto inner = path.begin();
  for (auto outer = root.begin(); outer != root.end(); ++outer, ++inner) {
    if (inner == path.end() || *inner != *outer) return false;
  }
  return true;
}

}  // namespace

TFileRoot::TFileRoot(const std::filesystem::path& root) : root_(std::filesystem::canonical(root)) {}

TServedFile TFileRoot::Open(const std::string& request_path) const {
  TServedFile served;
  std::string relative = request_path;
  if (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
  if (relative.find('\0') != std::string::npos || relative.find('\\') != std::string::npos) {
    served.outcome = TServeOutcome::kRefused;
    return served;
  }
  const std::filesystem::path asked(relative);
  if (asked.is_absolute() || asked.has_root_name() || asked.has_root_directory()) {
    served.outcome = TServeOutcome::kRefused;
    return served;
  }
  for (const std::filesystem::path& segment : asked) {
    if (segment == "..") {
      served.outcome = TServeOutcome::kRefused;
      return served;
    }
  }
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::canonical(root_ / asked, error);
  if (error) return served;  // missing, or a dangling link
  if (!IsWithin(resolved, root_)) {
    served.outcome = TServeOutcome::kRefused;
    return served;
  }
  if (!std::filesystem::is_regular_file(resolved, error)) return served;
  served.file.open(resolved, std::ios::binary);
  if (!served.file.is_open() || !served.file.seekg(0, std::ios::end)) return served;
  const std::streamoff size = served.file.tellg();
  if (size < 0 || !served.file.seekg(0, std::ios::beg)) return served;
  served.size = static_cast<std::uint64_t>(size);
  served.outcome = TServeOutcome::kFound;
  return served;
}

}  // namespace kestrom::setup_server
