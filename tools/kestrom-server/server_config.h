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

// The loaded configuration. Immutable after loading: any number of request threads may read it at once.
//
//   {"apps": {"orvel": {"versions": {"5.1": {"status": 1, "format": 0,
//                                           "fields": {"files": "https://host/p.pkg",
//                                                      "msg": {"en": "Hello", "hr": "Bok"}}}},
//                       "default": {"status": 3}}}}
//
// Every value is checked on loading, so that each answer can be written as the client reads it: key names
// are [a-z0-9_]+, texts hold no "<" (a tag inside a value would cut it short or hide another key), and the
// texts of a format 1 answer hold only characters below U+0271 (two radix-25 digits reach 624).
class TServerConfig {
 public:
  // Parses the JSON text. Answers the configuration, or nothing with `error` naming the faulty entry.
  static std::optional<TServerConfig> Parse(const std::string& json_text, std::string& error);
  // Reads and parses the file at `path`; `error` as Parse, or why the file cannot be read.
  static std::optional<TServerConfig> Load(const std::string& path, std::string& error);

  // The answer for `app` at setup version `ver`: the version's own, else the application's default; null for
  // an unknown application or a version with neither.
  const TSetupAnswer* Find(const std::string& app, const std::string& ver) const;

 private:
  std::map<std::string, TAppAnswers> apps_;
};

}  // namespace kestrom::setup_server
