// Resolving download URLs to files under the root and hashing those files with SHA-256.
#include "download_hashes.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include <openssl/evp.h>

#include "core/ascii_text.h"
#include "core/digit_alphabet.h"

namespace kestrom::setup_server {
namespace {

// Bytes read per pread while hashing: 256 KiB.
constexpr std::size_t kReadBytes = 256 * 1024;

// Decodes %XX escapes and leaves every other character, '+' included, as it is; a '%' without two
// hex digits after it gives nothing, so "/a%20b" becomes "/a b" and "%4" is rejected.
std::optional<std::string> PercentDecoded(const std::string& text) {
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = HexDigitValue(text[i + 1]);
    const int low = HexDigitValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    decoded += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return decoded;
}

}  // namespace

// Three forms are tried in order: a published root URL followed by a path, a path from the root,
// and an absolute URL compared with the origin.
std::optional<std::string> PathOnServer(const std::string& url, const TServerOrigin& origin) {
  std::string rest;
  const auto published =
      std::find_if(origin.root_urls.begin(), origin.root_urls.end(), [&url](const std::string& base) {
        return url.size() > base.size() && url.compare(0, base.size(), base) == 0 && url[base.size()] == '/';
      });
  if (published != origin.root_urls.end()) {
    rest = url.substr(published->size());
  } else if (url.rfind('/', 0) == 0 && url.rfind("//", 0) != 0) {
    rest = url;
  } else {
    const std::size_t scheme_end = url.find("://");
    if (scheme_end == std::string::npos || AsciiLowerCase(url.substr(0, scheme_end)) != origin.scheme)
      return std::nullopt;
    const std::size_t authority_start = scheme_end + 3;
    std::size_t authority_end = url.find_first_of("/?#", authority_start);
    if (authority_end == std::string::npos) authority_end = url.size();
    const std::string authority = url.substr(authority_start, authority_end - authority_start);
    // An authority with user information ('@') is refused outright.
    if (authority.find('@') != std::string::npos) return std::nullopt;
    // The port follows the last ':' after an IPv6 literal's closing bracket.
    const std::size_t bracket = authority.rfind(']');
    // For "[::1]:8080" the search starts at the ']' (index 4), finds ':' at 5, and gives host
    // "::1" and port 8080; for "[::1]" alone there is no colon and the default port applies.
    const std::size_t colon = authority.find(':', bracket == std::string::npos ? 0 : bracket);
    std::string host = authority.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    int port = origin.scheme == "https" ? 443 : 80;
    if (colon != std::string::npos) {
      const std::string digits = authority.substr(colon + 1);
      // At most five digits, so stoi cannot overflow; a value such as 99999 simply never matches
      // the origin's port.
      if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
      }
      port = std::stoi(digits);
    }
    if (!EqualsIgnoringAsciiCase(host, origin.host) || port != origin.port) return std::nullopt;
    // An authority with nothing after it names "/".
    rest = authority_end < url.size() ? url.substr(authority_end) : "/";
  }
  // Query and fragment are cut off before decoding, so an escaped %3F stays part of the path.
  const std::size_t query = rest.find_first_of("?#");
  if (query != std::string::npos) rest.erase(query);
  return PercentDecoded(rest);
}

std::optional<std::string> Sha256OfFile(int descriptor) {
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  const auto buffer = std::make_unique_for_overwrite<char[]>(kReadBytes);
  off_t offset = 0;
  for (;;) {
    // pread at an explicit offset always starts from the first byte, whatever the descriptor's
    // current position, and leaves that position unchanged.
    const ssize_t got = ::pread(descriptor, buffer.get(), kReadBytes, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    if (EVP_DigestUpdate(context.get(), buffer.get(), static_cast<std::size_t>(got)) != 1) return std::nullopt;
    offset += got;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return std::nullopt;
  // Two lower-case hex digits per digest byte, high nibble first: byte 0x3a gives "3a".
  constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 0xF];
  }
  return hex;
}

// URLs are read from the input answer and hashes are written into a copy, so an appended field
// never moves the fields being read.
TSetupAnswer TDownloadHasher::Complete(const TSetupAnswer& answer) {
  TSetupAnswer completed = answer;
  for (const TDownloadKey& download : kDownloadKeys) {
    const TAnswerField* url = nullptr;
    for (const TAnswerField& field : answer.fields) {
      // When the URL key appears more than once, the last unlocalized field with that key is used.
      if (field.key == download.url_key && !field.localized) url = &field;
    }
    if (url == nullptr) continue;
    std::string hashes;
    bool complete = true;
    std::vector<std::string> items;
    // A list download is split into its URLs, and the hash value is their hashes joined by ';' in
    // the same order.
    if (download.is_list) {
      items = SplitDownloadList(url->text);
    } else {
      items.push_back(url->text);
    }
    for (const std::string& item : items) {
      const std::optional<std::string> hash = HashOfUrl(item);
      if (!hash) {
        complete = false;
        break;
      }
      hashes += (hashes.empty() ? "" : ";") + *hash;
    }
    // If any URL of a download cannot be hashed, that download's hash key is left untouched; no
    // partial list is written.
    if (!complete) continue;
    TAnswerField* existing = nullptr;
    for (TAnswerField& field : completed.fields) {
      // The last field with the hash key is overwritten; if there is none, a new field is appended
      // at the end of the answer.
      if (field.key == download.hash_key) existing = &field;
    }
    if (existing == nullptr) {
      existing = &completed.fields.emplace_back();
      existing->key = download.hash_key;
    }
    existing->text = hashes;
  }
  return completed;
}

std::optional<std::string> TDownloadHasher::HashOfUrl(const std::string& url) {
  const std::optional<std::string> path = PathOnServer(url, origin_);
  if (!path) {
    ReportOnce(url, "not a file of this server");
    return std::nullopt;
  }
  TServedFile file = root_.Open(*path);
  if (file.outcome != TServeOutcome::kFound) {
    ReportOnce(url, file.outcome == TServeOutcome::kRefused ? "refused below the root" : "no such file under the root");
    return std::nullopt;
  }
  // The key includes inode, size and modification time, so a replaced or rewritten file is hashed
  // again; the old entry stays until the cache is cleared.
  const TFileVersion version{*path, file.device, file.inode, file.size, file.modified_ns};
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto cached = hashes_.find(version);
    if (cached != hashes_.end()) return cached->second;
  }
  // Hashed outside the lock from the same open file whose attributes formed the key.
  std::optional<std::string> hash = Sha256OfFile(file.file.Get());
  if (!hash) {
    ReportOnce(url, "cannot be read");
    return std::nullopt;
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  // Reaching kMaxCached empties the whole cache instead of evicting one entry.
  if (hashes_.size() >= kMaxCached) hashes_.clear();
  hashes_[version] = *hash;
  return hash;
}

// Only the first failure for each URL is logged, whatever the reason; the note is written outside
// the lock.
void TDownloadHasher::ReportOnce(const std::string& url, const std::string& why) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!reported_.insert(url).second) return;
  }
  log_.Note("kestrom-server: warning: no hash for " + url + ": " + why);
}

}  // namespace kestrom::setup_server
