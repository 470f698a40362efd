// File streams over POSIX descriptors with flock sharing, and whole-file replacement by rename.
#include "platform/file_stream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>

#include "platform/file_change_watch.h"
#include "platform/storage_failure.h"
#include "platform/temporary_files.h"
#include "platform/temporary_names.h"

namespace kestrom {

namespace {

// Joins an action, the path and the system's text for `error`: "cannot read" with "/x/f" gives
// "cannot read /x/f: " followed by the strerror text of the number.
std::string Reason(const std::string& path, const char* what, int error) {
  return std::string(what) + " " + path + ": " + std::strerror(error);
}

// One folder per file system that holds kFlushLater files not yet flushed, by device number.
std::mutex g_deferred_lock;
// A function-local static, so the map exists on first use; every read or change of it happens
// under g_deferred_lock.
std::map<dev_t, std::string>& DeferredFolders() {
  static std::map<dev_t, std::string> folders;
  return folders;
}

// Keys the folder by the device of its file system. emplace keeps the first folder seen for a
// device, since one syncfs per file system is enough. A folder that cannot be stat'ed is not
// remembered at all.
void NoteDeferredFolder(const std::string& folder) {
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) return;
  const std::lock_guard<std::mutex> lock(g_deferred_lock);
  DeferredFolders().emplace(status.st_dev, folder);
}

}  // namespace

std::unique_ptr<XFileStream> XFileStream::Open(const std::string& path, XFileMode mode, XFileShare share,
                                               std::string* error, int* system_error) {
  // Reset first, so a failure that is not a system error (a folder in the path's place) leaves 0
  // here.
  if (system_error != nullptr) *system_error = 0;
  int flags = O_CLOEXEC;
  switch (mode) {
    case XFileMode::kCreate:
    case XFileMode::kOpenOrCreateReadWrite: flags |= O_RDWR | O_CREAT; break;
    case XFileMode::kOpenRead: flags |= O_RDONLY; break;
    case XFileMode::kOpenReadWrite: flags |= O_RDWR; break;
  }
  // Only with O_CREAT (kCreate, kOpenOrCreateReadWrite) does the mode apply: 0644 less the umask.
  // kCreate does not truncate here, so a file another program has locked is left untouched.
  const int descriptor = ::open(path.c_str(), flags, 0644);
  if (descriptor < 0) {
    if (system_error != nullptr) *system_error = errno;
    if (error != nullptr) *error = Reason(path, "cannot open", errno);
    return nullptr;
  }
  struct stat info {};
  // A folder, device or pipe at `path` fails here, and so does a failed fstat; both give the "not
  // a regular file" message and leave system_error at 0.
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(descriptor);
    if (error != nullptr) *error = "cannot open " + path + ": not a regular file";
    return nullptr;
  }
  // kExclusive takes an exclusive flock and kDenyWrite a shared one. LOCK_NB makes a lock held
  // elsewhere fail at once with EWOULDBLOCK instead of waiting for it.
  const int lock = share == XFileShare::kExclusive ? LOCK_EX : LOCK_SH;
  if (::flock(descriptor, lock | LOCK_NB) != 0) {
    // Saved before close, which may overwrite errno.
    const int reason = errno;
    ::close(descriptor);
    if (system_error != nullptr) *system_error = reason;
    if (error != nullptr) {
      *error = reason == EWOULDBLOCK ? "cannot open " + path + ": the file is in use by another program"
                                     : Reason(path, "cannot lock", reason);
    }
    return nullptr;
  }
  // Emptied only now that the lock is ours, so a file another program holds is never cut.
  if (mode == XFileMode::kCreate && ::ftruncate(descriptor, 0) != 0) {
    const int reason = errno;
    ::close(descriptor);
    if (system_error != nullptr) *system_error = reason;
    if (error != nullptr) *error = Reason(path, "cannot empty", reason);
    return nullptr;
  }
  // The stream owns the descriptor from here: its destructor closes it, which also lets go of the
  // flock.
  return std::unique_ptr<XFileStream>(new XFileStream(path, descriptor));
}

std::unique_ptr<XFileStream> XFileStream::CreateUnnamed(const std::string& folder, std::string* error) {
  std::string where = folder.empty() ? TemporaryFolder() : folder;
  if (where.empty()) {
    if (error != nullptr) *error = "no temporary folder to hold a download";
    return nullptr;
  }
  // The trailing slash is harmless for O_TMPFILE and lets the fallback template be appended
  // directly.
  if (where.back() != '/') where += '/';
  // O_TMPFILE takes a folder path and needs write access; the file has no name and disappears when
  // its last descriptor closes.
  int descriptor = ::open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // These are the errors by which kernels and file systems without O_TMPFILE support refuse the
  // flag; any other error is reported without a fallback.
  if (descriptor < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // The file system has no unnamed files: a named one, unlinked before anybody can know it.
    std::string name = where + "kestrom-XXXXXX";
    // mkostemp rewrites the XXXXXX in place (hence name.data()) and creates the file exclusively
    // with mode 0600.
    descriptor = ::mkostemp(name.data(), O_CLOEXEC);
    if (descriptor >= 0) ::unlink(name.c_str());
  }
  if (descriptor < 0) {
    if (error != nullptr) *error = Reason(where, "cannot create a temporary file in", errno);
    return nullptr;
  }
  // Path() is the folder with its trailing slash, e.g. "/tmp/".
  return std::unique_ptr<XFileStream>(new XFileStream(where, descriptor));
}

XFileStream::~XFileStream() { ::close(descriptor_); }

std::int64_t XFileStream::Read(void* buffer, std::int64_t count) {
  auto* bytes = static_cast<char*>(buffer);
  std::int64_t done = 0;
  while (done < count) {
    // Each call asks for at most 1 << 30 bytes, which fits a size_t and an ssize_t result on any
    // target.
    const ssize_t got =
        ::read(descriptor_, bytes + done, static_cast<std::size_t>(std::min<std::int64_t>(count - done, 1 << 30)));
    if (got < 0) {
      if (errno == EINTR) continue;
      // Only a failure before any byte arrived throws; after partial progress the bytes read so
      // far are returned.
      if (done == 0) throw EStreamError(Reason(path_, "cannot read", errno));
      break;
    }
    // End of file: a count shorter than asked is normal here, not an error.
    if (got == 0) break;
    done += got;
  }
  return done;
}

std::int64_t XFileStream::Write(const void* buffer, std::int64_t count) {
  const auto* bytes = static_cast<const char*>(buffer);
  std::int64_t done = 0;
  while (done < count) {
    const ssize_t put =
        ::write(descriptor_, bytes + done, static_cast<std::size_t>(std::min<std::int64_t>(count - done, 1 << 30)));
    if (put < 0) {
      if (errno == EINTR) continue;
      // Every failure is noted, even one after partial progress that returns a short count instead
      // of throwing.
      NoteWriteFailure(errno);
      if (done == 0) throw EStreamError(Reason(path_, "cannot write", errno));
      break;
    }
    done += put;
  }
  return done;
}

std::int64_t XFileStream::Seek(std::int64_t offset, XSeekOrigin origin) {
  int whence = SEEK_SET;
  if (origin == XSeekOrigin::kCurrent) whence = SEEK_CUR;
  if (origin == XSeekOrigin::kEnd) whence = SEEK_END;
  const off_t position = ::lseek(descriptor_, static_cast<off_t>(offset), whence);
  if (position < 0) throw EStreamError(Reason(path_, "cannot seek in", errno));
  return static_cast<std::int64_t>(position);
}

std::int64_t XFileStream::Size() {
  struct stat info {};
  if (::fstat(descriptor_, &info) != 0) throw EStreamError(Reason(path_, "cannot examine", errno));
  return static_cast<std::int64_t>(info.st_size);
}

void XFileStream::SetSize(std::int64_t size) {
  if (size < 0 || ::ftruncate(descriptor_, static_cast<off_t>(size)) != 0) {
    // A negative size is reported as EINVAL without calling ftruncate; growing the file fills it
    // with zero bytes.
    throw EStreamError(Reason(path_, "cannot resize", size < 0 ? EINVAL : errno));
  }
}

void XFileStream::Flush() {
  // fsync covers this file's data and metadata only, not the folder entry that names it.
  if (::fsync(descriptor_) != 0) throw EStreamError(Reason(path_, "cannot flush", errno));
}

namespace {

// A failed write inside ReplaceFileContentsFrom, carrying the system's error number to its caller.
struct XContentsWriteFailure {
  // The errno of a failed write, so never 0; the caller relies on that, because a reason of 0
  // means success.
  int reason;
};

}  // namespace

bool ReplaceFileContentsFrom(const std::string& path, const std::function<void(const XContentsWriter&)>& produce,
                             std::string* error, XFileDurability durability) {
  // A path without a slash uses "." as its folder. Example: "/etc/app" gives folder "/etc", name
  // "app" and the temporary "/etc/.app.tmp-" plus a suffix.
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The watch learns of the change before anything is made, so that whoever undoes it also knows where to look
  // for the temporary file of a write that was cut short.
  if (!WatchBeforeFileChange(path)) {
    // A refusal that leaves errno at 0 is reported as EIO, so the message and the noted failure
    // always carry a real number.
    const int refused = errno != 0 ? errno : EIO;
    NoteWriteFailure(refused);
    if (error != nullptr) *error = Reason(path, "cannot write", refused);
    return false;
  }
  // With O_EXCL a taken name fails the whole write; there is no second attempt.
  const std::string temporary = folder + "/." + name + ".tmp-" + TemporaryNameSuffix();
  // The new file keeps 0644 less the umask after the rename, not the permissions of the file it
  // replaces.
  const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (descriptor < 0) {
    NoteWriteFailure(errno);
    if (error != nullptr) *error = Reason(temporary, "cannot create", errno);
    return false;
  }
  // Captures the descriptor by value; the writer must not be kept after this call returns, because
  // the descriptor is closed below.
  const XContentsWriter write = [descriptor](const void* bytes, std::size_t size) {
    const auto* data = static_cast<const char*>(bytes);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t put = ::write(descriptor, data + done, size - done);
      if (put < 0) {
        if (errno == EINTR) continue;
        // The exception unwinds `produce` and is caught below by its type, so `produce` must let
        // it pass; swallowing it would make a failed write look complete.
        throw XContentsWriteFailure{errno};
      }
      done += static_cast<std::size_t>(put);
    }
  };
  int reason = 0;
  try {
    produce(write);
  } catch (const XContentsWriteFailure& failure) {
    reason = failure.reason;
  } catch (...) {
    ::close(descriptor);
    ::unlink(temporary.c_str());
    // The foreign exception is rethrown after cleanup, leaving `error` untouched and noting no
    // write failure.
    throw;
  }
  // With kFlushLater there is no fsync, so the rename may reach the disk before the data does.
  if (reason == 0 && durability == XFileDurability::kFlushNow && ::fsync(descriptor) != 0) reason = errno;
  // close runs in every case, but its failure only counts when nothing failed earlier: the first
  // error is the one reported.
  if (::close(descriptor) != 0 && reason == 0) reason = errno;
  // The temporary file sits in the target's folder, so the rename stays on one file system and
  // replaces the target in a single step.
  if (reason == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) reason = errno;
  if (reason != 0) {
    ::unlink(temporary.c_str());
    NoteWriteFailure(reason);
    if (error != nullptr) *error = Reason(path, "cannot write", reason);
    return false;
  }
  // Only a successful kFlushLater write is remembered; a kFlushNow file needs no later flush.
  if (durability == XFileDurability::kFlushLater) NoteDeferredFolder(folder);
  return true;
}

bool ReplaceFileContents(const std::string& path, const void* bytes, std::size_t size, std::string* error,
                         XFileDurability durability) {
  return ReplaceFileContentsFrom(
      path, [bytes, size](const XContentsWriter& write) { write(bytes, size); }, error, durability);
}

bool FlushDeferredWrites(std::string* error) {
  std::map<dev_t, std::string> folders;
  {
    const std::lock_guard<std::mutex> lock(g_deferred_lock);
    // The swap takes the whole set under the lock and empties the shared map, so syncfs runs
    // without the lock held and folders noted meanwhile wait for the next call. A failed file
    // system is not put back.
    folders.swap(DeferredFolders());
  }
  bool flushed = true;
  for (const auto& [device, remembered] : folders) {
    // The remembered folder may have been removed since (a later item, a temporary folder): any folder above
    // it on the way to the root names the same file system until a mount point is crossed.
    std::string folder = remembered;
    int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Climbs one folder at a time: "/a/b/c" tries "/a/b", then "/a", then "/". Searching from
    // size() - 2 skips a trailing slash, so "/a/b/" goes to "/a". The loop ends at "/".
    while (descriptor < 0 && errno == ENOENT && folder.size() > 1) {
      const std::size_t slash = folder.find_last_of('/', folder.size() - 2);
      folder = slash == std::string::npos || slash == 0 ? std::string("/") : folder.substr(0, slash);
      descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    int reason = descriptor < 0 ? errno : 0;
    if (descriptor >= 0) {
      if (::syncfs(descriptor) != 0) reason = errno;
      ::close(descriptor);
    }
    if (reason != 0) {
      // Every remembered file system is still tried, but `error` keeps only the message of the
      // last one that failed.
      if (error != nullptr) *error = Reason(folder, "cannot flush the file system of", reason);
      flushed = false;
    }
  }
  return flushed;
}

}  // namespace kestrom
