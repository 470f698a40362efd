// Download hashes the server fills into its answers: which URLs name files under its root, and the SHA-256 of
// those files, computed once per version of a file.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "file_root.h"
#include "request_log.h"
#include "server_config.h"

namespace kestrom::setup_server {

// Where the server's files are reached: the scheme, the host as given to --listen and the bound port; and the
// configuration's "root_urls", further bases at which the same files are published ("https://files.example.org"
// for a server behind a proxy, or another server of the same root), without a trailing "/".
struct TServerOrigin {
  std::string scheme;  // "http" or "https"
  std::string host;
  int port = 0;
  std::vector<std::string> root_urls;
};

// The percent-decoded path below the root that `url` names at `origin` ("/packages/base.pkg"): for a path from
// the root ("/..."), an absolute URL of the origin's scheme, host (compared without regard to case) and port (80
// or 443 when left out), or a URL that begins with one of its root URLs followed by "/" (the rest is the path).
// Nothing for any other URL, one with user information, or a bad escape.
std::optional<std::string> PathOnServer(const std::string& url, const TServerOrigin& origin);

// The lower-case hexadecimal SHA-256 of the bytes of the open file `descriptor`, read from its first byte to
// its end; nothing when it cannot be read.
std::optional<std::string> Sha256OfFile(int descriptor);

// Fills the download hashes of answers ("hashes": "auto", see TServerConfig).
//
// Threading: any thread; the cache and the set of reported URLs are guarded by `mutex_`. A hash is computed
// outside the lock (two requests may compute the same one at once; both get the same value).
class TDownloadHasher {
 public:
  // `root` and `log` outlive the hasher.
  TDownloadHasher(const TFileRoot& root, TServerOrigin origin, RequestLog& log)
      : root_(root), origin_(std::move(origin)), log_(log) {}

  // `answer` with each hash key of kDownloadKeys set (replacing a hand-written one) where the server can hash
  // every URL of the download; other keys as they are. A URL that names no file under the root is reported to
  // the log once.
  TSetupAnswer Complete(const TSetupAnswer& answer);

 private:
  // Which version of which file: its path below the root, device, inode, size and modification time.
  using TFileVersion = std::tuple<std::string, std::uint64_t, std::uint64_t, std::uint64_t, std::int64_t>;
  // A cache of more versions than this starts over.
  static constexpr std::size_t kMaxCached = 4096;

  std::optional<std::string> HashOfUrl(const std::string& url);
  void ReportOnce(const std::string& url, const std::string& why);

  const TFileRoot& root_;
  const TServerOrigin origin_;
  RequestLog& log_;
  std::mutex mutex_;
  std::map<TFileVersion, std::string> hashes_;
  std::set<std::string> reported_;
};

}  // namespace kestrom::setup_server
