// The folder whose files the setup server hands out by GET, opened so that no path and no link leads out of it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace kestrom::setup_server {

// An open file descriptor, closed with the object. Move-only.
class TOpenFile {
 public:
  TOpenFile() = default;
  explicit TOpenFile(int descriptor) : descriptor_(descriptor) {}
  ~TOpenFile();
  TOpenFile(TOpenFile&& other) noexcept : descriptor_(other.descriptor_) { other.descriptor_ = -1; }
  TOpenFile& operator=(TOpenFile&& other) noexcept;
  TOpenFile(const TOpenFile&) = delete;
  TOpenFile& operator=(const TOpenFile&) = delete;

  int Get() const { return descriptor_; }
  bool IsOpen() const { return descriptor_ >= 0; }

 private:
  int descriptor_ = -1;
};

enum class TServeOutcome {
  kFound,    // `file` is open
  kMissing,  // no regular file there (or it cannot be opened)
  kRefused,  // the path would leave the root: "..", an absolute path, a NUL, or a symbolic link on the way
};

// What one request path resolved to. A found file is open and its facts are those of the opened file, so that
// its bytes are those of the file checked even if the name is removed or replaced meanwhile. Nothing of the
// file is read yet.
struct TServedFile {
  TServeOutcome outcome = TServeOutcome::kMissing;
  TOpenFile file;
  std::uint64_t size = 0;
  // Which file it is and which version of it (for caches of what was computed from its bytes).
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t modified_ns = 0;
};

// How TFileRoot resolves a path below the root.
enum class TResolveMethod {
  kBeneath,  // openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS; a walk where the kernel lacks openat2
  kWalk,     // always the walk: each folder opened from the one before with O_NOFOLLOW | O_DIRECTORY
};

// Serves the regular files below one folder. The root is opened once; every path is resolved from that
// descriptor by the kernel in one step that follows no symbolic link and cannot leave the root, and the file
// is then used through the descriptor opened, so that a folder swapped for a link between a check and the
// opening changes nothing. Symbolic links below the root are never followed, also those that stay inside.
//
// Stateless after construction: any number of request threads may call Open.
class TFileRoot {
 public:
  // `root` should name an existing folder (links in `root` itself are followed); see IsOpen.
  explicit TFileRoot(const std::filesystem::path& root, TResolveMethod method = TResolveMethod::kBeneath);
  bool IsOpen() const { return root_.IsOpen(); }

  // The file for the decoded request path `request_path` ("/packages/base.pkg"), taken relative to the root.
  // Refused when a segment is "..", when it is absolute after its one leading "/", holds a backslash or a NUL,
  // or when a symbolic link is met on the way; missing when there is no regular file (a folder, a device, a
  // pipe) or it cannot be opened.
  TServedFile Open(const std::string& request_path) const;

 private:
  TOpenFile root_;
  TResolveMethod method_;
};

}  // namespace kestrom::setup_server
