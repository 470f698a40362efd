// File streams with the sharing modes the container's files are opened in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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
  // A new, empty file without a name in `folder` (the temporary folder when empty), open for reading and
  // writing: O_TMPFILE where the file system has it, else a file created exclusively (mode 0600) and unlinked at
  // once. Nothing is left on disk when the stream is destroyed or the process ends in any way. Null with the
  // reason in `error` when the folder cannot hold one. Path() names the folder, for messages.
  static std::unique_ptr<XFileStream> CreateUnnamed(const std::string& folder, std::string* error);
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

// When the bytes of a replaced file reach the disk.
enum class XFileDurability {
  kFlushNow,    // before the new file takes the target's name: a crash leaves the old file or the new one
  kFlushLater,  // at the next FlushDeferredWrites: for a file that did not exist, which a crash before that
                // flush may leave empty; never for a file that replaces another
};

// Writes `bytes` to `path` through a temporary file in the same folder that is renamed over the target; with
// kFlushNow the temporary file is flushed first, so a crash leaves either the old file or the new one. False
// with the reason in `error`.
bool ReplaceFileContents(const std::string& path, const void* bytes, std::size_t size, std::string* error,
                         XFileDurability durability = XFileDurability::kFlushNow);

// Receives the next bytes of a file's new contents.
using XContentsWriter = std::function<void(const void* bytes, std::size_t size)>;

// As ReplaceFileContents, with the contents delivered in pieces: `produce` is called once and hands every piece, in
// order, to the writer it is given. The target is replaced only when `produce` returns and every piece was
// written. When a write fails, the writer raises an exception of its own that ends `produce` and makes this
// answer false with the reason in `error`; when `produce` raises anything else, the temporary file is removed and
// the exception propagates. Either way the target stays as it was.
bool ReplaceFileContentsFrom(const std::string& path, const std::function<void(const XContentsWriter&)>& produce,
                             std::string* error, XFileDurability durability = XFileDurability::kFlushNow);

// Writes to the disk what the system holds of every file system that received a kFlushLater file since the
// last call (one flush per file system). False with the reason in `error` when a flush failed.
// Any thread (the set of pending file systems is guarded by its own lock).
bool FlushDeferredWrites(std::string* error);

}  // namespace kestrom
