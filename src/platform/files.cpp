// Path and file helpers on Linux: parent folders, free file names, writable folders, deleting, host and user.
#include "platform/files.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/file_change_watch.h"

namespace kestrom {

namespace {

constexpr std::size_t kComputerNameLimit = 15;
constexpr std::size_t kUserNameLimit = 259;
// How often IsFolderWritable looks for a free test file name when others take each one it picks.
constexpr int kTestFileAttempts = 100;
// The largest buffer getpwuid_r is given.
constexpr std::size_t kPasswordBufferLimit = 1 << 20;

// The first `limit` characters of UTF-8 `text` (counting code points; a broken sequence counts by bytes).
std::string FirstCharacters(const std::string& text, std::size_t limit) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) != 0x80) {
      if (characters == limit) return text.substr(0, i);
      ++characters;
    }
  }
  return text;
}

// Something is there under `path`. A name that cannot be looked at (a missing or unsearchable folder on the
// way) counts as free: no other name beside it would fare better.
bool NameExists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace

std::string WithTrailingDelimiter(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

std::string ParentFolder(const std::string& path) {
  std::size_t end = path.size();
  if (end > 0 && path[end - 1] == '/') --end;
  if (end == 0) return {};
  const std::size_t slash = path.rfind('/', end - 1);
  if (slash == std::string::npos) return {};
  return path.substr(0, slash + 1);
}

std::size_t FileExtensionStart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  return dot == std::string::npos || dot <= name_start ? path.size() : dot;
}

std::string UniqueFileName(const std::string& path) {
  if (!NameExists(path)) return path;
  const std::size_t insert_at = FileExtensionStart(path);
  const std::string stem = path.substr(0, insert_at);
  const std::string extension = path.substr(insert_at);
  for (unsigned long long number = 1;; ++number) {
    std::string candidate = stem + std::to_string(number) + extension;
    if (!NameExists(candidate)) return candidate;
  }
}

bool IsFolderWritable(const std::string& folder) {
  if (folder.empty()) return false;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error || !std::filesystem::is_directory(folder, error)) return false;
  for (int attempt = 0; attempt < kTestFileAttempts; ++attempt) {
    const std::string test_file = UniqueFileName(JoinPath(folder, "tmp.tmp"));
    const int fd = open(test_file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;  // taken between the look and the creation
      return false;
    }
    close(fd);
    return unlink(test_file.c_str()) == 0;
  }
  return false;
}

bool DeleteFileClearingAttributes(const std::string& path) {
  if (path.empty()) return true;
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return errno == ENOENT || errno == ENOTDIR;
  if (S_ISDIR(info.st_mode)) return false;
  if (!WatchBeforeFileChange(path)) return false;
  if (!S_ISLNK(info.st_mode) && (info.st_mode & S_IWUSR) == 0) {
    // Best effort: a file we cannot change may still be deletable, which is what counts.
    (void)chmod(path.c_str(), (info.st_mode & 07777) | S_IWUSR);
  }
  return unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool DeleteFileWithRetries(const std::string& path, const TDeleteRetryPolicy& policy) {
  const int attempts = std::max(1, policy.Attempts);
  for (int attempt = 1;; ++attempt) {
    if (DeleteFileClearingAttributes(path)) return true;
    if (attempt >= attempts) return false;
    if (policy.Sleep)
      policy.Sleep(policy.Interval);
    else
      std::this_thread::sleep_for(policy.Interval);
  }
}

std::string ShortPathName(const std::string& path) { return path; }

std::string ComputerName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name) != 0) return {};
  name[HOST_NAME_MAX] = '\0';
  return FirstCharacters(name, kComputerNameLimit);
}

std::string UserName() {
  const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::size_t size = suggested > 0 ? static_cast<std::size_t>(suggested) : 1024;
  for (;;) {
    std::vector<char> buffer(size);
    passwd entry{};
    passwd* found = nullptr;
    const int rc = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (rc == ERANGE && size < kPasswordBufferLimit) {
      size *= 2;
      continue;
    }
    if (rc != 0 || found == nullptr || found->pw_name == nullptr) return {};
    return FirstCharacters(found->pw_name, kUserNameLimit);
  }
}

}  // namespace kestrom
