// The folder whose files the setup server hands out by GET, with every way out of it refused.
#pragma once

#include <filesystem>
#include <string>

namespace kestrom::setup_server {

enum class TServeOutcome {
  kFound,    // `bytes` holds the whole file
  kMissing,  // no regular file there (or it cannot be read)
  kRefused,  // the path would leave the root: "..", an absolute path, a NUL, or a symbolic link leading out
};

struct TServedFile {
  TServeOutcome outcome = TServeOutcome::kMissing;
  std::string bytes;
};

// Serves files below one folder. Stateless after construction: any number of request threads may call Read.
class TFileRoot {
 public:
  // `root` must name an existing folder; it is resolved once (symbolic links followed).
  explicit TFileRoot(const std::filesystem::path& root);

  // The file for the decoded request path `request_path` ("/packages/base.pkg"). The path is taken relative
  // to the root; it is refused when a segment is "..", when it is absolute after its one leading "/", holds a
  // backslash or a NUL, or when the file it resolves to (links followed) lies outside the root.
  TServedFile Read(const std::string& request_path) const;

 private:
  std::filesystem::path root_;  // canonical
};

}  // namespace kestrom::setup_server
