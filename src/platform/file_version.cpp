// File versions: TNxVersion, and GetFileVersion over a file or an image in memory.
#include "platform/file_version.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/file_version_internal.h"

namespace kestrom {

namespace internal {

bool MemorySource::Read(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (!Contains(offset, out.size())) return false;
  if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
  return true;
}

namespace {

// A regular file read on demand with pread; the size is taken once, when opened. A file that shrinks meanwhile
// makes reads fail, never return stale or short data.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(const std::string& path) {
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat info {};
    if (fd_ >= 0 && fstat(fd_, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
      size_ = static_cast<std::uint64_t>(info.st_size);
    }
  }
  ~FileSource() override {
    if (fd_ >= 0) close(fd_);
  }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  std::uint64_t Size() const override { return size_; }

  bool Read(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    if (fd_ < 0 || !Contains(offset, out.size())) return false;
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t got = pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      done += static_cast<std::size_t>(got);
    }
    return true;
  }

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

TNxVersion VersionOf(const ByteSource& source) {
  if (std::optional<TNxVersion> version = ReadPeVersion(source)) return *version;
  if (std::optional<TNxVersion> version = ReadElfVersion(source)) return *version;
  return {};
}

}  // namespace

}  // namespace internal

std::string TNxVersion::ToString() const {
  return std::to_string(Major) + "." + std::to_string(Minor) + "." + std::to_string(Release) + "." +
         std::to_string(Build);
}

TNxVersion GetFileVersion(const std::string& path) {
  const internal::FileSource source(path);
  return internal::VersionOf(source);
}

TNxVersion ReadFileVersion(std::span<const std::uint8_t> image) {
  const internal::MemorySource source(image);
  return internal::VersionOf(source);
}

}  // namespace kestrom
