// The per-user runtime folder and safe file names inside it.
#include "platform/runtime_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/exceptions.h"

namespace kestrom::platform {

namespace {

// Creates `path` (one level) with mode 0700 when missing; then requires a folder owned by us with no group or
// other access.
void EnsurePrivateFolder(const std::string& path) {
  // A folder that already exists is tolerated here so that it still goes through the ownership and
  // mode checks below; creating it is not what makes it safe.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    throw EInvalidOperation("cannot create " + path + ": " + std::strerror(errno));
  }
  struct stat info {};
  // lstat does not follow a symbolic link, so a link placed at this path fails the S_ISDIR test
  // below instead of being judged by its target.
  if (::lstat(path.c_str(), &info) != 0) {
    throw EInvalidOperation("cannot examine " + path + ": " + std::strerror(errno));
  }
  // For example, mode 0755 gives 0755 & 077 = 055, which is refused; only modes such as 0700 leave
  // no group or other bits.
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
    throw EInvalidOperation(path + " is not a private folder of this user");
  }
}

}  // namespace

std::string RuntimeDirectory() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A relative or empty value is ignored. A value that is used is returned as given, with no check
  // or creation.
  if (runtime != nullptr && runtime[0] == '/') {
    std::string path = runtime;
    if (path.back() != '/') path += '/';
    return path;
  }
  // For user id 1000 this is "/tmp/kestrom-1000", which gets its own check because /tmp is shared
  // by every user.
  const std::string fallback = "/tmp/kestrom-" + std::to_string(::geteuid());
  EnsurePrivateFolder(fallback);
  return fallback + "/";
}

std::string KestromRuntimeFolder(const std::string& name) {
  const std::string base = RuntimeDirectory() + "kestrom";
  // The "kestrom" level is checked first, so the per-name folder is only ever made inside a folder
  // already proven private.
  EnsurePrivateFolder(base);
  const std::string folder = base + "/" + name;
  EnsurePrivateFolder(folder);
  return folder + "/";
}

std::string EscapeFileName(const std::string& name) {
  std::string escaped;
  escaped.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    // "%" is escaped too, so each output decodes one way: "a/b" gives "a%2Fb", and the literal
    // "a%2Fb" gives "a%252Fb". A leading "." keeps "." and ".." from forming, so "." gives "%2E".
    if (c == '/' || c == '\\' || c == '%' || c < 0x20 || c == 0x7F || (i == 0 && c == '.')) {
      char code[4];
      // Four bytes fit "%", two hex digits and the terminator, since c never exceeds 0xFF.
      std::snprintf(code, sizeof code, "%%%02X", c);
      escaped += code;
    } else {
      escaped += static_cast<char>(c);
    }
  }
  return escaped;
}

}  // namespace kestrom::platform
