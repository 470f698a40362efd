// Serving files below the root folder without following links.
#include "file_root.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace kestrom::setup_server {
namespace {

// A file is opened non-blocking so that a named pipe put below the root cannot hold the request thread; a
// regular file reads the same either way.
constexpr int kFileFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

TServeOutcome OutcomeOf(int error) {
  // ELOOP: a symbolic link on the way; EXDEV: the path would leave the root.
  return error == ELOOP || error == EXDEV ? TServeOutcome::kRefused : TServeOutcome::kMissing;
}

// The path's segments, or nothing (with `outcome` set) when the path may not be served.
bool SegmentsOf(const std::string& request_path, std::vector<std::string>& segments, TServeOutcome& outcome) {
  std::string relative = request_path;
  if (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
  if (relative.find('\0') != std::string::npos || relative.find('\\') != std::string::npos ||
      (!relative.empty() && relative.front() == '/')) {
    outcome = TServeOutcome::kRefused;
    return false;
  }
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    const std::string segment = relative.substr(start, end - start);
    if (segment == "..") {
      outcome = TServeOutcome::kRefused;
      return false;
    }
    if (!segment.empty() && segment != ".") segments.push_back(segment);
    start = end + 1;
  }
  if (segments.empty()) {
    outcome = TServeOutcome::kMissing;  // the root itself is a folder
    return false;
  }
  return true;
}

// openat2 below `root`; -1 with errno set, ENOSYS where the kernel lacks it.
int OpenBeneath(int root, const std::string& relative) {
  open_how how{};
  how.flags = static_cast<std::uint64_t>(kFileFlags);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  return static_cast<int>(::syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how));
}

// Opens each folder of `segments` from the one before it, refusing links; -1 with errno set.
int OpenByWalking(int root, const std::vector<std::string>& segments) {
  TOpenFile folder;
  int current = root;
  for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
    const int next = ::openat(current, segments[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      // A link to a folder fails as "not a folder"; it is told as a link, as openat2 would.
      struct stat facts {};
      if (errno == ENOTDIR && ::fstatat(current, segments[i].c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(facts.st_mode)) {
        errno = ELOOP;
      }
      return -1;
    }
    folder = TOpenFile(next);
    current = next;
  }
  return ::openat(current, segments.back().c_str(), kFileFlags | O_NOFOLLOW);
}

}  // namespace

TOpenFile::~TOpenFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

TOpenFile& TOpenFile::operator=(TOpenFile&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = other.descriptor_;
    other.descriptor_ = -1;
  }
  return *this;
}

TFileRoot::TFileRoot(const std::filesystem::path& root, TResolveMethod method)
    : root_(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), method_(method) {}

TServedFile TFileRoot::Open(const std::string& request_path) const {
  TServedFile served;
  std::vector<std::string> segments;
  if (!SegmentsOf(request_path, segments, served.outcome)) return served;
  int descriptor = -1;
  if (method_ == TResolveMethod::kBeneath) {
    std::string relative;
    for (const std::string& segment : segments) relative += (relative.empty() ? "" : "/") + segment;
    descriptor = OpenBeneath(root_.Get(), relative);
    if (descriptor < 0 && errno == ENOSYS) descriptor = OpenByWalking(root_.Get(), segments);
  } else {
    descriptor = OpenByWalking(root_.Get(), segments);
  }
  if (descriptor < 0) {
    served.outcome = OutcomeOf(errno);
    return served;
  }
  TOpenFile file(descriptor);
  struct stat facts {};
  if (::fstat(file.Get(), &facts) != 0 || !S_ISREG(facts.st_mode)) return served;
  served.file = std::move(file);
  served.size = static_cast<std::uint64_t>(facts.st_size);
  served.device = static_cast<std::uint64_t>(facts.st_dev);
  served.inode = static_cast<std::uint64_t>(facts.st_ino);
  served.modified_ns = static_cast<std::int64_t>(facts.st_mtim.tv_sec) * 1'000'000'000 + facts.st_mtim.tv_nsec;
  served.outcome = TServeOutcome::kFound;
  return served;
}

}  // namespace kestrom::setup_server
