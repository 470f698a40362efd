// The user's language and the language-id table ([MS-LCID] subset): ids, ISO names, English and native names.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kestrom {

// Language ids are [MS-LCID] locale ids: unsigned 32-bit, the primary language in the low 10 bits, the
// sub-language above it. Ids that share a primary language are different languages or variants (Croatian
// 0x041A, Serbian Latin 0x241A, Bosnian 0x141A): always match the full id.
inline constexpr std::uint32_t kLanguageEnglish = 0x0009;    // 9, neutral English
inline constexpr std::uint32_t kLanguageEnglishUS = 0x0409;  // 1033, en-US
inline constexpr std::uint32_t kLanguageCroatian = 0x041A;   // 1050, hr-HR

// One row of the embedded language table.
struct XLanguageInfo {
  std::uint32_t Id;
  std::string_view Iso639;       // ISO 639 language name, "hr"
  std::string_view Iso3166;      // ISO 3166 country name, "HR"; empty for a neutral id (a language alone)
  std::string_view Modifier;     // the POSIX locale modifier that selects this id ("latin" for sr_RS@latin);
                                 // empty for the script that the plain POSIX name means
  std::string_view EnglishName;  // "Croatian"
  std::string_view NativeName;   // "hrvatski" (UTF-8)
  bool LanguageDefault;          // the id of a POSIX name with this language and modifier whose country is
                                 // missing or not in the table ("hr" gives hr-HR)
};

// The table: neutral ids and the specific locales of about 60 languages (the most used ones, every language
// of the European Union, the languages of the former Yugoslavia). An id appears at most once, except that
// Norwegian Bokmål 0x0414 is listed under both "nb" and its older POSIX name "no" (FindLanguage gives "nb").
// Thread-safety: immutable, any thread.
std::span<const XLanguageInfo> LanguageTable();

// The row of an id, or null when the table does not have it.
const XLanguageInfo* FindLanguage(std::uint32_t id);

// The first row whose ISO 639 name, ISO 3166 name and modifier equal the given ones, ignoring the case of a
// to z; an empty country finds the neutral id ("en", "" gives 9), an empty modifier the plain script ("sr",
// "RS" gives Serbian Cyrillic 0x281A; with "latin" Serbian Latin 0x241A). Null when none matches.
const XLanguageInfo* FindLanguageByIso(std::string_view iso639, std::string_view iso3166,
                                       std::string_view modifier = {});

// The language id of a POSIX locale name `ll[_CC][.codeset][@modifier]` ("hr_HR.UTF-8", "sr_RS@latin"). The
// first rule that finds a row wins:
// 1. language, country and modifier;
// 2. language and country without the modifier ("de_DE@euro" is de-DE);
// 3. the language's default row for the modifier ("sr@latin" is 0x241A), then without it ("hr" is hr-HR,
//    "en_XX" en-US): like Windows, the user's language is always a specific locale, never a neutral id;
// 4. otherwise en-US 1033. "C", "POSIX" (with or without a codeset, "C.UTF-8") and an empty name are en-US
//    1033 too: they mean untranslated, English text.
// Names are compared ignoring the case of a to z.
std::uint32_t LanguageIdOfLocaleName(std::string_view locale_name);

// The locale name that decides the user's language, with gettext's precedence: the first entry of LANGUAGE
// (its first non-empty ":"-separated entry), else LC_ALL, else LC_MESSAGES, else LANG; the first that is not
// empty wins, whatever it names. Empty when all are empty. Unlike gettext, LANGUAGE also counts when the
// locale is "C": the program has no catalogs to fall back on, only a language id to report.
std::string_view SelectLocaleName(std::string_view language, std::string_view lc_all, std::string_view lc_messages,
                                  std::string_view lang);

// LanguageIdOfLocaleName(SelectLocaleName(...)) of the four values.
std::uint32_t UserDefaultLanguageIdFrom(std::string_view language, std::string_view lc_all,
                                        std::string_view lc_messages, std::string_view lang);

// The user's default language id from the environment variables LANGUAGE, LC_ALL, LC_MESSAGES and LANG.
// Thread-safety: any thread, while nobody changes the environment.
std::uint32_t UserDefaultLanguageId();

}  // namespace kestrom
