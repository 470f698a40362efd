// The setup server's configuration: which answer each application and setup version gets.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrom::setup_server {

// One key of an answer. A plain key carries `text`; a localized key carries its Croatian and English texts
// (either may be empty, not both).
struct TAnswerField {
  std::string key;
  std::string text;
  bool localized = false;
  std::string hr;
  std::string en;
};

// The answer to one ("app", "ver") pair. `status` is 1..3, `format` 0..3; `fields` in the order of the
// configuration file (the reader does not depend on it, the order only keeps answers stable).
struct TSetupAnswer {
  int status = 1;
  int format = 0;
  std::vector<TAnswerField> fields;
};

// Answers per setup version of one application, and the one for versions without an entry.
struct TAppAnswers {
  std::map<std::string, TSetupAnswer> versions;
  std::optional<TSetupAnswer> fallback;
};

// The answer keys that name downloads, and the key that carries the SHA-256 of each download's bytes (lower-case
// hexadecimal, 64 digits). "files" is a ";"-separated list of URLs; "files_sha256" then lists one hash per URL,
// in the same order.
struct TDownloadKey {
  const char* url_key;
  const char* hash_key;
  bool is_list;
};
inline constexpr TDownloadKey kDownloadKeys[] = {
    {"base_search", "base_search_sha256", false},
    {"base_files", "base_files_sha256", false},
    {"files", "files_sha256", true},
    {"setup_link", "setup_sha256", false},
};

// The entries of a ";"-separated list ("files", "files_sha256"), empty ones included: "a;b" has two, "" one.
std::vector<std::string> SplitDownloadList(const std::string& text);

// The loaded configuration. Immutable after loading: any number of request threads may read it at once.
//
//   {"hashes": "auto", "root_urls": ["https://files.example.org/packages"],
//    "apps": {"orvel": {"versions": {"5.1": {"status": 1, "format": 0,
//                                           "fields": {"files": "https://host/p.pkg",
//                                                      "msg": {"en": "Hello", "hr": "Bok"}}}},
//                       "default": {"status": 3}}}}
//
// Every value is checked on loading, so that each answer can be written as the client reads it: key names
// are [a-z0-9_]+, texts hold no "<" (a tag inside a value would cut it short or hide another key), and the
// texts of a format 1 answer hold only characters below U+0271 (two radix-25 digits reach 624).
//
// Download hashes (see kDownloadKeys). "hashes" is "off" (the default) or "auto":
// - "auto": the server fills the hash key of every download URL that names a file under its root, from the
//   file's bytes at the time of the request (computed once per version of the file). A URL names a file under
//   the root when it is a path from the root ("/packages/base.pkg") or an absolute URL with the scheme, host
//   and port the server listens on (the host written as given to --listen; no port means 80 for http, 443 for
//   https), or one that begins with an entry of "root_urls" and "/" (absolute http or https URLs at which the
//   files of the root are published: the server's public name behind a proxy, or another server of the same
//   root); its path, percent-decoded and without query or fragment, is then opened below the root as a GET
//   would be. Any other URL (another server, a relative path, a file missing or refused) gets no computed hash.
//   "files_sha256" is filled only when every URL of "files" has a hash: a partial list would be misread.
// - A hash written in "fields" by hand is checked on loading: 64 hexadecimal digits (upper-case digits are
//   accepted and written in lower case), for "files_sha256" one per URL of "files", and only beside the URL
//   key it belongs to; anything else refuses the configuration. With "auto", the server's hash replaces a
//   hand-written one wherever the server computes one; the hand-written value stands where it cannot (a
//   download on another server).
class TServerConfig {
 public:
  // Parses the JSON text. Answers the configuration, or nothing with `error` naming the faulty entry.
  static std::optional<TServerConfig> Parse(const std::string& json_text, std::string& error);
  // Reads and parses the file at `path`; `error` as Parse, or why the file cannot be read.
  static std::optional<TServerConfig> Load(const std::string& path, std::string& error);

  // The answer for `app` at setup version `ver`: the version's own, else the application's default; null for
  // an unknown application or a version with neither.
  const TSetupAnswer* Find(const std::string& app, const std::string& ver) const;

  // Whether "hashes" is "auto".
  bool AutoHashes() const { return auto_hashes_; }
  // The configuration's "root_urls", each without a trailing "/".
  const std::vector<std::string>& RootUrls() const { return root_urls_; }
  // Every answer of the configuration, versions and defaults.
  std::vector<const TSetupAnswer*> Answers() const;

 private:
  std::map<std::string, TAppAnswers> apps_;
  bool auto_hashes_ = false;
  std::vector<std::string> root_urls_;
};

}  // namespace kestrom::setup_server
