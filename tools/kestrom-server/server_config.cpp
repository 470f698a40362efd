// Loading and checking the setup server's JSON configuration.
#include "server_config.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "envelope.h"

namespace kestrom::setup_server {
namespace {

using Json = nlohmann::ordered_json;

// A configuration fault; `what` names the entry ("apps.orvel.versions.5.1.fields.msg: ...").
struct ConfigFault {
  std::string what;
};

[[noreturn]] void Fail(const std::string& where, const std::string& why) { throw ConfigFault{where + ": " + why}; }

bool IsKeyName(const std::string& name) {
  if (name.empty()) return false;
  for (const char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

std::string TextOf(const Json& value, const std::string& where) {
  if (!value.is_string()) Fail(where, "must be a string");
  std::string text = value.get<std::string>();
  if (text.find('<') != std::string::npos) Fail(where, "must not contain \"<\"");
  return text;
}

int NumberIn(const Json& value, int smallest, int largest, const std::string& where) {
  if (!value.is_number_integer() || value.get<long long>() < smallest || value.get<long long>() > largest) {
    Fail(where, "must be an integer from " + std::to_string(smallest) + " to " + std::to_string(largest));
  }
  return static_cast<int>(value.get<long long>());
}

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
    if (language == "hr") field.hr = TextOf(text, where + ".hr");
    else if (language == "en") field.en = TextOf(text, where + ".en");
    else Fail(where + "." + language, "a localized value has only \"en\" and \"hr\" texts");
  }
  if (field.hr.empty() && field.en.empty()) Fail(where, "a localized value needs an \"en\" or \"hr\" text");
  return field;
}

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
  if (answer.format == 1 && !FitsDigitPairText(BuildPayload(answer))) {
    Fail(where, "format 1 carries only characters up to U+0270");
  }
  return answer;
}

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

std::optional<TServerConfig> TServerConfig::Parse(const std::string& json_text, std::string& error) {
  try {
    const Json root = Json::parse(json_text);
    if (!root.is_object() || !root.contains("apps") || !root["apps"].is_object()) {
      Fail("configuration", "needs an \"apps\" object");
    }
    TServerConfig config;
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
  if (!file || !(text << file.rdbuf())) {
    error = path + ": cannot be read";
    return std::nullopt;
  }
  std::optional<TServerConfig> config = Parse(text.str(), error);
  if (!config) error = path + ": " + error;
  return config;
}

const TSetupAnswer* TServerConfig::Find(const std::string& app, const std::string& ver) const {
  const auto found_app = apps_.find(app);
  if (found_app == apps_.end()) return nullptr;
  const auto found_version = found_app->second.versions.find(ver);
  if (found_version != found_app->second.versions.end()) return &found_version->second;
  return found_app->second.fallback ? &*found_app->second.fallback : nullptr;
}

}  // namespace kestrom::setup_server
