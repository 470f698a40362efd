// The user's language from the environment and the lookups in the language table.
#include "platform/locale.h"

#include <cstdlib>

#include "core/ascii_text.h"
#include "platform/text_internal.h"

namespace kestrom {

namespace {

namespace text = platform_internal;

// Each part is a view into the caller's text, so it is only valid while that text lives; a part
// that is absent stays empty.
struct XLocaleNameParts {
  std::string_view Language;
  std::string_view Country;
  std::string_view Modifier;
};

// Splits ll[_CC][.codeset][@modifier]; the codeset is dropped.
XLocaleNameParts SplitLocaleName(std::string_view name) {
  XLocaleNameParts parts;
  // The modifier is cut off first, so a "." or "_" inside it is never taken for a codeset or
  // country: "sr_RS@latin" gives modifier "latin" and leaves "sr_RS".
  const std::size_t at = name.find('@');
  if (at != std::string_view::npos) {
    parts.Modifier = name.substr(at + 1);
    name = name.substr(0, at);
  }
  const std::size_t dot = name.find('.');
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  // "hr_HR.UTF-8" has already become "hr_HR" here and splits into "hr" and "HR"; "C.UTF-8" leaves
  // the language "C".
  const std::size_t underscore = name.find('_');
  if (underscore != std::string_view::npos) {
    parts.Country = name.substr(underscore + 1);
    name = name.substr(0, underscore);
  }
  parts.Language = name;
  return parts;
}

// Only rows flagged LanguageDefault count, and the first in table order wins; an empty modifier
// matches only rows whose modifier is empty.
const XLanguageInfo* FindDefault(std::string_view language, std::string_view modifier) {
  for (const XLanguageInfo& row : LanguageTable()) {
    if (row.LanguageDefault && EqualsIgnoringAsciiCase(row.Iso639, language) &&
        EqualsIgnoringAsciiCase(row.Modifier, modifier)) {
      return &row;
    }
  }
  return nullptr;
}

std::string_view EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable and a set but empty one both give an empty view; a set value points into the
  // environment.
  return value == nullptr ? std::string_view() : std::string_view(value);
}

}  // namespace

const XLanguageInfo* FindLanguage(std::uint32_t id) {
  for (const XLanguageInfo& row : LanguageTable()) {
    if (row.Id == id) return &row;
  }
  return nullptr;
}

const XLanguageInfo* FindLanguageByIso(std::string_view iso639, std::string_view iso3166, std::string_view modifier) {
  for (const XLanguageInfo& row : LanguageTable()) {
    if (EqualsIgnoringAsciiCase(row.Iso639, iso639) && EqualsIgnoringAsciiCase(row.Iso3166, iso3166) &&
        EqualsIgnoringAsciiCase(row.Modifier, modifier)) {
      return &row;
    }
  }
  return nullptr;
}

std::uint32_t LanguageIdOfLocaleName(std::string_view locale_name) {
  const XLocaleNameParts parts = SplitLocaleName(locale_name);
  if (parts.Language.empty() || parts.Language == "C" || parts.Language == "POSIX") return kLanguageEnglishUS;
  if (!parts.Country.empty()) {
    if (const XLanguageInfo* row = FindLanguageByIso(parts.Language, parts.Country, parts.Modifier)) return row->Id;
    // The second lookup is tried only with a modifier, since without one it would repeat the
    // first.
    if (!parts.Modifier.empty()) {
      if (const XLanguageInfo* row = FindLanguageByIso(parts.Language, parts.Country)) return row->Id;
    }
  }
  if (!parts.Modifier.empty()) {
    if (const XLanguageInfo* row = FindDefault(parts.Language, parts.Modifier)) return row->Id;
  }
  // "en_XX" reaches this line: no row has country "XX" and there is no modifier, so the default
  // row of "en" decides.
  if (const XLanguageInfo* row = FindDefault(parts.Language, {})) return row->Id;
  return kLanguageEnglishUS;
}

std::string_view SelectLocaleName(std::string_view language, std::string_view lc_all, std::string_view lc_messages,
                                  std::string_view lang) {
  std::size_t start = 0;
  // Empty entries are skipped: "::fr:de" returns "fr". ":" or an empty LANGUAGE ends the loop with
  // start past the size and falls through to the other variables.
  while (start <= language.size()) {
    std::size_t colon = language.find(':', start);
    if (colon == std::string_view::npos) colon = language.size();
    if (colon > start) return language.substr(start, colon - start);
    start = colon + 1;
  }
  for (const std::string_view value : {lc_all, lc_messages, lang}) {
    if (!value.empty()) return value;
  }
  return {};
}

std::uint32_t UserDefaultLanguageIdFrom(std::string_view language, std::string_view lc_all,
                                        std::string_view lc_messages, std::string_view lang) {
  return LanguageIdOfLocaleName(SelectLocaleName(language, lc_all, lc_messages, lang));
}

std::uint32_t UserDefaultLanguageId() {
  // The environment is read again on each call, so a change is seen by the next call.
  return UserDefaultLanguageIdFrom(EnvironmentValue("LANGUAGE"), EnvironmentValue("LC_ALL"),
                                   EnvironmentValue("LC_MESSAGES"), EnvironmentValue("LANG"));
}

}  // namespace kestrom
