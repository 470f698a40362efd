// The folder whose files the setup server hands out by GET, with every way out of it refused.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace kestrom::setup_server {

enum class TServeOutcome {
  kFound,    // `file` is open at its first byte
  kMissing,  // no regular file there (or it cannot be opened)
  kRefused,  // the path would leave the root: "..", an absolute path, a NUL, or a symbolic link leading out
};

// What one request path resolved to. A found file is open, so that its bytes can be read while they are sent
// even if the name is removed or replaced meanwhile; `size` is its length when it was opened. Nothing of the
// file is read yet.
struct TServedFile {
  TServeOutcome outcome = TServeOutcome::kMissing;
  std::ifstream file;
  std::uint64_t size = 0;
};

// Serves files below one folder. Stateless after construction: any number of request threads may call Open.
class TFileRoot {
 public:
  // `root` must name an existing folder; it is resolved once (symbolic links followed).
  explicit TFileRoot(const std::filesystem::path& root);

  // The file for the decoded request path `request_path` ("/packages/base.pkg"). The path is taken relative
  // to the root; it is refused when a segment is "..", when it is absolute after its one leading "/", holds a
  // backslash or a NUL, or when the file it resolves to (links followed) lies outside the root.
  TServedFile Open(const std::string& request_path) const;

 private:
  std::filesystem::path root_;  // canonical
};

}  // namespace kestrom::setup_server
