// The temporary folder by the environment's rule, and exclusive creation of temporary files (mkostemps).
#include "platform/temporary_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/path_internal.h"
#include "platform/special_folders.h"

namespace kestrom {

namespace {

using platform_internal::EnvironmentValue;
using platform_internal::IsAbsolute;
using platform_internal::WithSlash;

// The characters mkostemps replaces.
constexpr char kUniquePart[] = "XXXXXX";

bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string TemporaryFolder() {
  const std::string tmpdir = EnvironmentValue("TMPDIR");
  if (IsAbsolute(tmpdir) && IsFolder(tmpdir)) return WithSlash(tmpdir);
  if (IsFolder("/tmp")) return "/tmp/";
  for (const char* name : {"TMP", "TEMP"}) {
    const std::string value = EnvironmentValue(name);
    if (IsAbsolute(value)) return WithSlash(value);
  }
  return UserHomeFolder();
}

std::string CreateTemporaryFile(const std::string& prefix, const std::string& suffix) {
  if (prefix.find('/') != std::string::npos || suffix.find('/') != std::string::npos) return {};
  if (suffix.size() > static_cast<std::size_t>(INT_MAX)) return {};
  const std::string folder = TemporaryFolder();
  if (folder.empty()) return {};
  const std::string pattern = folder + prefix + kUniquePart + suffix;
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkostemps creates the file with O_EXCL and mode 0600, trying other names while one is taken.
  const int descriptor = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (descriptor < 0) return {};
  if (::close(descriptor) != 0) {
    ::unlink(name.data());
    return {};
  }
  return std::string(name.data(), pattern.size());
}

}  // namespace kestrom
