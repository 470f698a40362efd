// The uninstaller's log file: the walk from / that finds and checks it, and the read-only stream over it.
#include "kestrom-uninstall/log_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include "platform/descriptor.h"

namespace kestrom::tools {

namespace {

// The links one walk follows at most (the system's own limit for a path).
constexpr int kMaxLinks = 40;
// The longest link target read.
constexpr std::size_t kMaxLinkTarget = 4096;

// The names of `path`, in order; empty names (from "//" or a trailing "/") are left out.
std::deque<std::string> NamesOf(const std::string& path) {
  std::deque<std::string> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    if (slash > start) names.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return names;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string path;
  for (const std::string& name : names) path += "/" + name;
  return path.empty() ? "/" : path;
}

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "not a regular file";
}

// Why another user than root could have changed the object with status `info`, or put another in its place
// through it; empty when only root could. A symbolic link's own mode means nothing, only its owner does.
std::string WritableByOthers(const struct stat& info) {
  if (info.st_uid != 0) return "is owned by user " + std::to_string(info.st_uid) + ", not by root";
  if (S_ISLNK(info.st_mode)) return std::string();
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0) return std::string();
  // Sticky: others may add names, but only an entry's owner may rename or remove it, and every entry that a
  // walk accepts is root's.
  if (S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0) return std::string();
  return (info.st_mode & S_IWOTH) != 0 ? "is writable by all users" : "is writable by its group";
}

// The target of the link `name` in the folder `folder`; false with errno set when it cannot be read.
bool ReadLink(int folder, const std::string& name, std::string& target) {
  std::vector<char> buffer(kMaxLinkTarget + 1);
  const ssize_t length = ::readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
  if (length < 0) return false;
  if (static_cast<std::size_t>(length) > kMaxLinkTarget) {
    errno = ENAMETOOLONG;
    return false;
  }
  target.assign(buffer.data(), static_cast<std::size_t>(length));
  return true;
}

}  // namespace

// Reads the opened log at its own position with pread, so that nothing else moves it.
class XLogFile::Reader : public XStream {
 public:
  explicit Reader(int descriptor) : descriptor_(descriptor) {}
  ~Reader() override { ::close(descriptor_); }

  std::int64_t Read(void* buffer, std::int64_t count) override {
    if (count <= 0) return 0;
    std::int64_t done = 0;
    while (done < count) {
      const ssize_t got = ::pread(descriptor_, static_cast<char*>(buffer) + done,
                                  static_cast<std::size_t>(count - done), static_cast<off_t>(position_ + done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw EStreamError(std::string("cannot read the uninstall log: ") + std::strerror(errno));
      if (got == 0) break;
      done += got;
    }
    position_ += done;
    return done;
  }
  std::int64_t Write(const void*, std::int64_t) override {
    throw EStreamError("the uninstall log is open for reading only");
  }
  std::int64_t Seek(std::int64_t offset, XSeekOrigin origin) override {
    position_ = SeekedPosition(position_, origin == XSeekOrigin::kEnd ? Size() : 0, offset, origin);
    return position_;
  }
  std::int64_t Size() override {
    struct stat info {};
    if (::fstat(descriptor_, &info) != 0) {
      throw EStreamError(std::string("cannot read the uninstall log: ") + std::strerror(errno));
    }
    return info.st_size;
  }
  void SetSize(std::int64_t) override { throw EStreamError("the uninstall log is open for reading only"); }

 private:
  int descriptor_;
  std::int64_t position_ = 0;
};

XLogFile::XLogFile(std::string path, int descriptor, std::uint64_t device, std::uint64_t inode)
    : path_(std::move(path)), reader_(std::make_unique<Reader>(descriptor)), device_(device), inode_(inode) {}

XLogFile::~XLogFile() = default;

XStream& XLogFile::Stream() { return *reader_; }

void XLogFile::Close() { reader_.reset(); }

XLogPlace XLogFile::PlaceNow() const {
  struct stat info {};
  if (::lstat(path_.c_str(), &info) != 0) {
    return errno == ENOENT ? XLogPlace::kGone : XLogPlace::kOther;
  }
  const bool same = S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_dev) == device_ &&
                    static_cast<std::uint64_t>(info.st_ino) == inode_;
  return same ? XLogPlace::kSameFile : XLogPlace::kOther;
}

std::unique_ptr<XLogFile> XLogFile::Open(const std::string& path, XLogWriters writers, std::string* error) {
  const bool root_only = writers == XLogWriters::kRootOnly;
  std::string where = path;  // what a message names: the path as given, then what the walk has reached
  const auto fail = [&](const std::string& why) -> std::unique_ptr<XLogFile> {
    if (error != nullptr) *error = where + ": " + why;
    return nullptr;
  };
  const auto fail_errno = [&](const char* doing) {
    const int reason = errno;
    return reason == ENOENT ? fail("does not exist") : fail(std::string(doing) + ": " + std::strerror(reason));
  };
  if (path.empty()) return fail("no path");

  std::deque<std::string> todo = NamesOf(path);
  if (path.front() != '/') {
    std::vector<char> folder(4096);
    if (::getcwd(folder.data(), folder.size()) == nullptr) return fail_errno("cannot tell the current folder");
    std::deque<std::string> current = NamesOf(folder.data());
    todo.insert(todo.begin(), current.begin(), current.end());
  }

  // The folders the walk holds open, from / down, and their names below /.
  std::vector<XScopedDescriptor> folders;
  std::vector<std::string> names;
  // Why the object with status `info` (`what`: "folder", "symbolic link", "log") is refused; empty when it is not.
  const auto check = [&](const struct stat& info, const char* what) -> std::string {
    if (!root_only) return std::string();
    std::string why = WritableByOthers(info);
    if (why.empty()) return why;
    return std::string("refused when run as root: the ") + what + " " + why +
           ", so another user could have written the log or put another in its place";
  };

  where = "/";
  folders.emplace_back(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folders.back().Get() < 0) return fail_errno("cannot open /");
  struct stat info {};
  if (::fstat(folders.back().Get(), &info) != 0) return fail_errno("cannot examine /");
  if (std::string why = check(info, "folder"); !why.empty()) return fail(why);

  int links = 0;
  while (!todo.empty()) {
    const std::string name = todo.front();
    todo.pop_front();
    if (name == ".") continue;
    if (name == "..") {
      if (folders.size() > 1) {
        folders.pop_back();
        names.pop_back();
      }
      continue;
    }
    const int folder = folders.back().Get();
    names.push_back(name);
    where = Joined(names);
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return fail_errno("cannot examine");

    if (S_ISLNK(info.st_mode)) {
      if (std::string why = check(info, "symbolic link"); !why.empty()) return fail(why);
      if (++links > kMaxLinks) return fail("too many symbolic links");
      std::string target;
      if (!ReadLink(folder, name, target)) return fail_errno("cannot read the symbolic link");
      names.pop_back();
      const std::deque<std::string> target_names = NamesOf(target);
      todo.insert(todo.begin(), target_names.begin(), target_names.end());
      if (!target.empty() && target.front() == '/') {
        while (folders.size() > 1) folders.pop_back();
        names.clear();
      }
      continue;
    }

    if (!todo.empty()) {  // a folder on the way
      if (!S_ISDIR(info.st_mode)) return fail("not a folder");
      XScopedDescriptor opened(::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (opened.Get() < 0) return fail_errno("cannot open the folder");
      if (::fstat(opened.Get(), &info) != 0) return fail_errno("cannot examine the folder");
      if (std::string why = check(info, "folder"); !why.empty()) return fail(why);
      folders.push_back(std::move(opened));
      continue;
    }

    // The log itself: examined before it is opened, so that only a regular file is ever opened.
    if (!S_ISREG(info.st_mode)) return fail(KindOf(info.st_mode) + ", not a regular file");
    XScopedDescriptor opened(::openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (opened.Get() < 0) return fail_errno("cannot open");
    struct stat examined = info;
    if (::fstat(opened.Get(), &info) != 0) return fail_errno("cannot examine");
    if (!S_ISREG(info.st_mode) || info.st_dev != examined.st_dev || info.st_ino != examined.st_ino) {
      return fail("it was replaced while it was opened");
    }
    if (std::string why = check(info, "log"); !why.empty()) return fail(why);
    if (::flock(opened.Get(), LOCK_SH | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) return fail("the file is in use by another program");
      return fail_errno("cannot lock");
    }
    return std::unique_ptr<XLogFile>(new XLogFile(where, opened.Release(), static_cast<std::uint64_t>(info.st_dev),
                                                  static_cast<std::uint64_t>(info.st_ino)));
  }
  where = Joined(names);
  return fail("a folder, not a regular file");
}

}  // namespace kestrom::tools
