// File operations on Linux: stat/utimensat dates, copies through a temporary file, rename, rename to a free name.
#include "platform/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include "platform/descriptor.h"
#include "platform/file_change_watch.h"
#include "platform/file_ops_internal.h"
#include "platform/storage_failure.h"
#include "platform/temporary_names.h"

namespace kestrom {

namespace {

constexpr std::size_t kCopyBlockSize = 64 * 1024;

// Copies the rest of `from` to `to`; false on a read or write error.
bool CopyBytes(int from, int to) {
  std::vector<char> buffer(kCopyBlockSize);
  for (;;) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return true;
    if (!WriteFully(to, buffer.data(), static_cast<std::size_t>(got))) {
      NoteWriteFailure(errno);
      return false;
    }
  }
}

// A free temporary name beside `target`, created exclusively (mode 0600); the descriptor, or -1.
int CreateTemporaryBeside(const std::string& target, std::string& temporary) {
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = folder + "/." + name + ".tmp-" + TemporaryNameSuffix();
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0 && errno != EEXIST) NoteWriteFailure(errno);
    if (descriptor >= 0 || errno != EEXIST) return descriptor;
  }
  return -1;
}

}  // namespace

namespace platform_internal {

bool RenameByLinking(const std::string& source, const std::string& target) {
  // link fails with EEXIST for any taken target; it does not follow a symbolic link `source`.
  if (::link(source.c_str(), target.c_str()) != 0) return false;
  if (::unlink(source.c_str()) == 0) return true;
  ::unlink(target.c_str());
  return false;
}

}  // namespace platform_internal

TDateTime FileModificationDate(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return LocalDateTime(std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec));
}

bool SetFileModificationDate(const std::string& path, TDateTime date) {
  // Day numbers of 0001-01-01 and 10000-01-01: the dates a calendar date-time value can name.
  if (!std::isfinite(date) || date < EncodeDate(1, 1, 1) || date >= EncodeDate(10000, 1, 1)) return false;
  const XDateTimeParts parts = DecodeDateTime(date);
  std::tm local{};
  local.tm_year = parts.Year - 1900;
  local.tm_mon = parts.Month - 1;
  local.tm_mday = parts.Day;
  local.tm_hour = parts.Hour;
  local.tm_min = parts.Minute;
  local.tm_sec = parts.Second;
  local.tm_isdst = -1;  // the zone's rule for that date decides
  errno = 0;
  const std::time_t seconds = std::mktime(&local);
  if (seconds == static_cast<std::time_t>(-1) && errno != 0) return false;
  struct timespec times[2] = {};
  times[0].tv_nsec = UTIME_NOW;
  times[1].tv_sec = seconds;
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

bool CopyFileReplacing(const std::string& source, const std::string& target) {
  XScopedDescriptor from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!from.Valid()) return false;
  struct stat info {};
  // Only regular files: a pipe or a device could block or never end.
  if (::fstat(from.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  // The watch learns of the change before the temporary file exists (see ReplaceFileContentsFrom).
  if (!WatchBeforeFileChange(target)) return false;
  std::string temporary;
  XScopedDescriptor to(CreateTemporaryBeside(target, temporary));
  if (!to.Valid()) return false;
  struct timespec times[2] = {};
  times[0].tv_nsec = UTIME_NOW;
  times[1] = info.st_mtim;
  bool copied = CopyBytes(from.Get(), to.Get()) && ::fchmod(to.Get(), info.st_mode & 0777) == 0 &&
                ::futimens(to.Get(), times) == 0;
  if (copied && ::fsync(to.Get()) != 0) {
    NoteWriteFailure(errno);
    copied = false;
  }
  if (!to.Close() && copied) {
    NoteWriteFailure(errno);
    copied = false;
  }
  if (copied && ::rename(temporary.c_str(), target.c_str()) == 0) return true;
  if (copied) NoteWriteFailure(errno);
  ::unlink(temporary.c_str());
  return false;
}

bool MoveFileReplacing(const std::string& source, const std::string& target) {
  if (!WatchBeforeFileChange(source) || !WatchBeforeFileChange(target)) return false;
  if (::rename(source.c_str(), target.c_str()) == 0) return true;
  if (errno != EXDEV) return false;
  return CopyFileReplacing(source, target) && ::unlink(source.c_str()) == 0;
}

bool RenameFileNoReplace(const std::string& source, const std::string& target) {
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
  // EINVAL: the file system does not know the flag; ENOSYS: the kernel lacks the call.
  if (errno != EINVAL && errno != ENOSYS) return false;
  return platform_internal::RenameByLinking(source, target);
}

bool MakeFileWritable(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  if ((info.st_mode & S_IWUSR) != 0) return true;
  return ::chmod(path.c_str(), (info.st_mode & 07777) | S_IWUSR) == 0;
}

bool MakeFileExecutable(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  const mode_t readable = info.st_mode & (S_IRUSR | S_IRGRP | S_IROTH);
  const mode_t wanted = (info.st_mode & 07777) | (readable >> 2);  // r (4) moves to x (1) in each class
  return wanted == (info.st_mode & 07777) || ::chmod(path.c_str(), wanted) == 0;
}

}  // namespace kestrom
