// File streams with the sharing modes the container's files are opened in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/stream.h"

namespace kestrom {

// How a file is opened.
enum class XFileMode {
  kCreate,                 // create the file, or empty an existing one (once the lock is held)
  kOpenRead,               // open an existing file for reading
  kOpenReadWrite,          // open an existing file for reading and writing
  kOpenOrCreateReadWrite,  // open for reading and writing, creating the file when missing
};

// What other openers may do meanwhile. Enforced among programs that open files through this class
// (an advisory lock: flock), which is every program of this system.
enum class XFileShare {
  kExclusive,  // nobody else may open it through this class
  kDenyWrite,  // others may read, nobody may write
};

// A stream over a file. Thread-safety: one thread at a time.
class XFileStream : public XStream {
 public:
  // Opens `path`; null with a specific reason in `error` when it cannot (missing file, no permission, the file
  // is locked by another program, a folder in its place).
  // `system_error`, when given, receives the system's error number (0 when the reason is not a system error).
  static std::unique_ptr<XFileStream> Open(const std::string& path, XFileMode mode, XFileShare share,
                                           std::string* error, int* system_error = nullptr);
  ~XFileStream() override;

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, XSeekOrigin origin) override;
  std::int64_t Size() override;
  void SetSize(std::int64_t size) override;

  // Writes what the system holds for the file to the disk. Raises EStreamError on failure.
  void Flush();

  const std::string& Path() const { return path_; }

 private:
  XFileStream(std::string path, int descriptor) : path_(std::move(path)), descriptor_(descriptor) {}

  std::string path_;
  int descriptor_;
};

// Writes `bytes` to `path` through a temporary file in the same folder that is flushed and renamed over the
// target, so a crash leaves either the old file or the new one. False with the reason in `error`.
bool ReplaceFileContents(const std::string& path, const void* bytes, std::size_t size, std::string* error);

}  // namespace kestrom
