// Loading and checking the setup server's JSON configuration.
#include "server_config.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "envelope.h"

namespace kestrom::setup_server {
namespace {

using Json = nlohmann::ordered_json;

// A configuration fault; `what` names the entry ("apps.orvel.versions.5.1.fields.msg: ...").
struct ConfigFault {
  // The full message, with the entry's path and the reason joined by ": ".
  std::string what;
};

// Throws instead of returning, so every check can stop at once; Parse catches the fault and hands
// its text to the caller.
[[noreturn]] void Fail(const std::string& where, const std::string& why) { throw ConfigFault{where + ": " + why}; }

// Upper-case letters, '-' and '.' are refused as well as the empty name.
bool IsKeyName(const std::string& name) {
  if (name.empty()) return false;
  for (const char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

// A number, boolean or null is refused here too, not only a text holding '<'.
std::string TextOf(const Json& value, const std::string& where) {
  if (!value.is_string()) Fail(where, "must be a string");
  std::string text = value.get<std::string>();
  if (text.find('<') != std::string::npos) Fail(where, "must not contain \"<\"");
  return text;
}

// Floating-point values fail is_number_integer. The range check runs before the cast, so the
// returned value always fits in an int.
int NumberIn(const Json& value, int smallest, int largest, const std::string& where) {
  if (!value.is_number_integer() || value.get<long long>() < smallest || value.get<long long>() > largest) {
    Fail(where, "must be an integer from " + std::to_string(smallest) + " to " + std::to_string(largest));
  }
  return static_cast<int>(value.get<long long>());
}

// A string gives a plain field, and an object gives a localized one. Any other JSON type is
// refused by TextOf with "must be a string".
TAnswerField FieldOf(const std::string& key, const Json& value, const std::string& where) {
  if (!IsKeyName(key)) Fail(where, "a key name is made of a-z, 0-9 and _");
  TAnswerField field;
  field.key = key;
  if (!value.is_object()) {
    field.text = TextOf(value, where);
    return field;
  }
  field.localized = true;
  for (const auto& [language, text] : value.items()) {
    if (language == "hr")
      field.hr = TextOf(text, where + ".hr");
    else if (language == "en")
      field.en = TextOf(text, where + ".en");
    else
      Fail(where + "." + language, "a localized value has only \"en\" and \"hr\" texts");
  }
  // An empty text counts as absent, so {"en": ""} is refused like {}.
  if (field.hr.empty() && field.en.empty()) Fail(where, "a localized value needs an \"en\" or \"hr\" text");
  return field;
}

// Accepts only lower-case digits; CheckHashes lowers A–F before calling it.
bool IsHexHash(const std::string& text) {
  if (text.size() != 64) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Returns the first field with that key, or null.
TAnswerField* FieldNamed(TSetupAnswer& answer, const std::string& key) {
  for (TAnswerField& field : answer.fields) {
    if (field.key == key) return &field;
  }
  return nullptr;
}

// Checks the hand-written hash keys of `answer` (see TServerConfig) and writes their digits in lower case.
void CheckHashes(TSetupAnswer& answer, const std::string& where) {
  // Only hash keys that are present are checked. A URL key without its hash is allowed here.
  for (const TDownloadKey& download : kDownloadKeys) {
    TAnswerField* hash = FieldNamed(answer, download.hash_key);
    if (hash == nullptr) continue;
    const std::string hash_where = where + ".fields." + download.hash_key;
    const TAnswerField* url = FieldNamed(answer, download.url_key);
    if (url == nullptr) Fail(hash_where, std::string("a hash needs its download, \"") + download.url_key + "\"");
    if (hash->localized || url->localized) Fail(hash_where, "a download and its hash are plain strings");
    // Lowered in place, so the stored answer keeps the lower-case form even though the check below
    // only reads it.
    for (char& c : hash->text) {
      if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    }
    // For "files_sha256", each ";"-separated entry is checked on its own. An entry-numbered
    // message names the 1-based position.
    const std::vector<std::string> hashes =
        download.is_list ? SplitDownloadList(hash->text) : std::vector<std::string>{hash->text};
    for (std::size_t i = 0; i < hashes.size(); ++i) {
      if (!IsHexHash(hashes[i])) {
        Fail(hash_where, (download.is_list ? "entry " + std::to_string(i + 1) + ": " : std::string()) +
                             "a SHA-256 is 64 hexadecimal digits");
      }
    }
    // Counted for every key but compared only for the list key. For example, files "a;b" with a
    // single hash fails as "1 hashes for 2 URLs in "files"".
    const std::size_t urls = SplitDownloadList(url->text).size();
    if (download.is_list && hashes.size() != urls) {
      Fail(hash_where, std::to_string(hashes.size()) + " hashes for " + std::to_string(urls) + " URLs in \"" +
                           download.url_key + "\"");
    }
  }
}

// Status and format keep their defaults 1 and 0 when absent.
TSetupAnswer AnswerOf(const Json& value, const std::string& where) {
  if (!value.is_object()) Fail(where, "must be an object");
  TSetupAnswer answer;
  for (const auto& [name, member] : value.items()) {
    const std::string member_where = where + "." + name;
    if (name == "status") {
      answer.status = NumberIn(member, 1, 3, member_where);
    } else if (name == "format") {
      answer.format = NumberIn(member, 0, 3, member_where);
    } else if (name == "setup_link") {
      // Inserted at the front, so setup_link is the first field wherever it appears in the object.
      answer.fields.insert(answer.fields.begin(), FieldOf("setup_link", member, member_where));
    } else if (name == "fields") {
      if (!member.is_object()) Fail(member_where, "must be an object");
      for (const auto& [key, field] : member.items()) {
        if (key == "setup_link") Fail(member_where + "." + key, "give setup_link beside \"fields\"");
        answer.fields.push_back(FieldOf(key, field, member_where + "." + key));
      }
    } else {
      Fail(member_where, "unknown entry (status, format, fields, setup_link)");
    }
  }
  // Hashes are checked only after every entry is read, because a hash may come before its URL in
  // the JSON object.
  CheckHashes(answer, where);
  // The whole built payload is tested, not each field alone, so keys and texts of a format 1
  // answer are both covered.
  if (answer.format == 1 && !FitsDigitPairText(BuildPayload(answer))) {
    Fail(where, "format 1 carries only characters up to U+0270");
  }
  return answer;
}

// Without "default", fallback stays empty and Find answers null for unlisted versions.
TAppAnswers AppOf(const Json& value, const std::string& where) {
  if (!value.is_object()) Fail(where, "must be an object");
  TAppAnswers app;
  for (const auto& [name, member] : value.items()) {
    const std::string member_where = where + "." + name;
    if (name == "default") {
      app.fallback = AnswerOf(member, member_where);
    } else if (name == "versions") {
      if (!member.is_object()) Fail(member_where, "must be an object");
      for (const auto& [version, answer] : member.items()) {
        app.versions[version] = AnswerOf(answer, member_where + "." + version);
      }
    } else {
      Fail(member_where, "unknown entry (versions, default)");
    }
  }
  return app;
}

}  // namespace

// Splits at every ';', keeping empty entries. For "a;b", the first find gives 1 and pushes "a",
// then find from 2 fails and pushes "b". An input of "a;" yields "a" and "".
std::vector<std::string> SplitDownloadList(const std::string& text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(';', start);
    items.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return items;
    start = end + 1;
  }
}

std::optional<TServerConfig> TServerConfig::Parse(const std::string& json_text, std::string& error) {
  try {
    const Json root = Json::parse(json_text);
    if (!root.is_object() || !root.contains("apps") || !root["apps"].is_object()) {
      Fail("configuration", "needs an \"apps\" object");
    }
    TServerConfig config;
    // An absent "hashes" leaves auto_hashes_ false, which is "off".
    if (root.contains("hashes")) {
      const Json& hashes = root["hashes"];
      if (!hashes.is_string() || (hashes != "auto" && hashes != "off")) Fail("hashes", "must be \"auto\" or \"off\"");
      config.auto_hashes_ = hashes == "auto";
    }
    if (root.contains("root_urls")) {
      const Json& urls = root["root_urls"];
      if (!urls.is_array()) Fail("root_urls", "must be a list of URLs");
      for (std::size_t i = 0; i < urls.size(); ++i) {
        const std::string where = "root_urls[" + std::to_string(i) + "]";
        if (!urls[i].is_string()) Fail(where, "must be a URL");
        std::string url = urls[i].get<std::string>();
        while (!url.empty() && url.back() == '/') url.pop_back();
        const std::size_t scheme_end = url.find("://");
        const std::string scheme = scheme_end == std::string::npos ? std::string() : url.substr(0, scheme_end);
        if ((scheme != "http" && scheme != "https") || url.size() == scheme_end + 3 ||
            url.find_first_of("@?#", scheme_end) != std::string::npos) {
          Fail(where, "must be an http or https URL without user, query or fragment");
        }
        config.root_urls_.push_back(url);
      }
    }
    for (const auto& [name, app] : root["apps"].items()) config.apps_[name] = AppOf(app, "apps." + name);
    return config;
  } catch (const ConfigFault& fault) {
    error = fault.what;
  } catch (const Json::exception& json_error) {
    error = std::string("not valid JSON: ") + json_error.what();
  }
  return std::nullopt;
}

std::optional<TServerConfig> TServerConfig::Load(const std::string& path, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  // An empty file inserts no characters, which sets failbit on `text`, so it is reported as
  // unreadable rather than as invalid JSON.
  if (!file || !(text << file.rdbuf())) {
    error = path + ": cannot be read";
    return std::nullopt;
  }
  std::optional<TServerConfig> config = Parse(text.str(), error);
  if (!config) error = path + ": " + error;
  return config;
}

// Versions match by exact string; the application's default is used only when no version entry
// exists.
const TSetupAnswer* TServerConfig::Find(const std::string& app, const std::string& ver) const {
  const auto found_app = apps_.find(app);
  if (found_app == apps_.end()) return nullptr;
  const auto found_version = found_app->second.versions.find(ver);
  if (found_version != found_app->second.versions.end()) return &found_version->second;
  return found_app->second.fallback ? &*found_app->second.fallback : nullptr;
}

// Apps come in name order, each app's versions before its default. The pointers stay valid as long
// as this configuration object lives.
std::vector<const TSetupAnswer*> TServerConfig::Answers() const {
  std::vector<const TSetupAnswer*> answers;
  for (const auto& [name, app] : apps_) {
    for (const auto& [version, answer] : app.versions) answers.push_back(&answer);
    if (app.fallback) answers.push_back(&*app.fallback);
  }
  return answers;
}

}  // namespace kestrom::setup_server
