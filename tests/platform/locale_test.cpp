// Tests of the user's language: the environment's precedence, POSIX locale names and the language table.
#include "platform/locale.h"

#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace kestrom {
namespace {

// Each field is the variable's value as text; an empty value is passed over like an unset
// variable.
struct PrecedenceCase {
  const char* language;
  const char* lc_all;
  const char* lc_messages;
  const char* lang;
  std::uint32_t expected;
};

TEST(LocaleTest, PrecedenceOfTheEnvironment) {
  // Variables are tried in the order LANGUAGE, LC_ALL, LC_MESSAGES, LANG and the first non-empty
  // one decides; LANGUAGE is a colon-separated list whose first non-empty entry is used. 1050 is
  // 0x041A, the id hr_HR gets below, and 1033 is the answer for C, POSIX, nothing set and unknown
  // names; an unknown first value does not fall through to LANG.
  const PrecedenceCase cases[] = {
      // LANGUAGE     LC_ALL         LC_MESSAGES     LANG
      {"", "", "", "hr_HR.UTF-8", 1050},
      {"", "", "de_DE.UTF-8", "hr_HR.UTF-8", 0x0407},
      {"", "fr_FR.UTF-8", "de_DE.UTF-8", "hr_HR.UTF-8", 0x040C},
      {"sr_RS@latin:en_US", "fr_FR.UTF-8", "de_DE.UTF-8", "hr_HR.UTF-8", 0x241A},
      {":hr_HR:en", "", "", "en_US.UTF-8", 1050},  // the first non-empty entry
      {"hr", "", "", "", 1050},
      {"", "", "", "", 1033},
      {"", "C", "", "hr_HR.UTF-8", 1033},  // LC_ALL=C wins over LANG
      {"", "", "", "C.UTF-8", 1033},
      {"", "", "", "POSIX", 1033},
      {"hr_HR", "C", "", "", 1050},            // LANGUAGE counts even under C (our choice)
      {"xx_YY", "", "", "hr_HR.UTF-8", 1033},  // the first set variable decides, even when unknown
  };
  for (const PrecedenceCase& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " | " + c.lc_all + " | " + c.lc_messages + " | " + c.lang);
    // The values are passed in directly, so precedence is tested without touching the process
    // environment.
    EXPECT_EQ(UserDefaultLanguageIdFrom(c.language, c.lc_all, c.lc_messages, c.lang), c.expected);
  }
}

TEST(LocaleTest, SelectLocaleName) {
  // Only LANGUAGE is split on colons, skipping empty entries; a LANGUAGE of nothing but colons
  // counts as empty and the next variable decides.
  EXPECT_EQ(SelectLocaleName("a:b", "c", "d", "e"), "a");
  EXPECT_EQ(SelectLocaleName("::b:c", "x", "", ""), "b");
  EXPECT_EQ(SelectLocaleName(":", "", "m", "l"), "m");
  EXPECT_EQ(SelectLocaleName("", "", "", "l"), "l");
  EXPECT_EQ(SelectLocaleName("", "", "", ""), "");
}

TEST(LocaleTest, UserDefaultLanguageIdReadsTheEnvironment) {
  const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  // optional keeps an unset variable apart from an empty one, so each is put back exactly as
  // found.
  std::map<std::string, std::optional<std::string>> saved;
  for (const char* name : names) {
    const char* value = std::getenv(name);
    saved[name] = value == nullptr ? std::nullopt : std::optional<std::string>(value);
    unsetenv(name);
  }
  // With all four unset the answer is 1033; each setenv below adds a variable of higher
  // precedence, so each answer comes from the newest one.
  EXPECT_EQ(UserDefaultLanguageId(), 1033u);
  setenv("LANG", "hr_HR.UTF-8", 1);
  EXPECT_EQ(UserDefaultLanguageId(), 1050u);
  setenv("LC_MESSAGES", "bs_BA.UTF-8", 1);
  EXPECT_EQ(UserDefaultLanguageId(), 0x141Au);
  setenv("LC_ALL", "sr_RS.UTF-8@latin", 1);
  EXPECT_EQ(UserDefaultLanguageId(), 0x241Au);
  setenv("LANGUAGE", "en_GB:en", 1);
  EXPECT_EQ(UserDefaultLanguageId(), 0x0809u);
  // The checks above use EXPECT, which does not return early, so the saved values are put back
  // even after a failure.
  for (const auto& [name, value] : saved) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
}

TEST(LocaleTest, PosixLocaleNames) {
  // Names read as language_COUNTRY.codeset@modifier, matched without regard to case; the codeset
  // is ignored, a known modifier picks the script and an unknown one is dropped, a bare language
  // or an unknown country gives the language's default locale, and anything without a known
  // language, including C, POSIX, "", "_HR" and a path, gives 1033.
  const std::pair<const char*, std::uint32_t> cases[] = {
      {"hr_HR.UTF-8", 0x041A},
      {"hr_HR", 0x041A},
      {"hr", 0x041A},  // a language alone is its default locale, never the neutral 0x1A
      {"hr_BA.UTF-8", 0x101A},
      {"HR_hr.utf8", 0x041A},
      {"sr_RS@latin", 0x241A},
      {"sr_RS.UTF-8@latin", 0x241A},
      {"sr_RS", 0x281A},  // glibc's sr_RS is Cyrillic
      {"sr@latin", 0x241A},
      {"sr", 0x281A},
      {"sr_ME", 0x2C1A},  // glibc's sr_ME is Latin
      {"sr_ME@cyrillic", 0x301A},
      {"sr_BA@latin", 0x181A},
      {"bs_BA.UTF-8", 0x141A},
      {"bs", 0x141A},
      {"bs_BA@cyrillic", 0x201A},
      {"de_DE@euro", 0x0407},  // an unknown modifier is dropped
      {"de_AT.ISO-8859-1", 0x0C07},
      {"de_XX", 0x0407},  // an unknown country: the language's default
      {"en", 1033},
      {"en_US.UTF-8", 1033},
      {"en_GB.UTF-8", 0x0809},
      {"en_XX", 1033},
      {"pt", 0x0416},
      {"pt_PT.UTF-8", 0x0816},
      {"zh_CN.GB2312", 0x0804},
      {"zh_TW.Big5", 0x0404},
      {"nb_NO.UTF-8", 0x0414},
      {"no_NO", 0x0414},
      {"nn_NO", 0x0814},
      {"es_ES", 0x0C0A},
      {"fil_PH", 0x0464},
      {"xx_YY", 1033},
      {"C", 1033},
      {"C.UTF-8", 1033},
      {"POSIX", 1033},
      {"", 1033},
      {"_HR", 1033},
      {"/usr/share/locale/hr", 1033},
  };
  for (const auto& [name, expected] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(LanguageIdOfLocaleName(name), expected);
  }
}

TEST(LocaleTest, LookUpById) {
  // kLanguageEnglish is a neutral row with no country, unlike 1033, which carries US.
  const XLanguageInfo* english = FindLanguage(kLanguageEnglish);
  ASSERT_NE(english, nullptr);
  EXPECT_EQ(english->Iso639, "en");
  EXPECT_EQ(english->Iso3166, "");
  EXPECT_EQ(english->EnglishName, "English");

  const XLanguageInfo* us = FindLanguage(1033);
  ASSERT_NE(us, nullptr);
  EXPECT_EQ(us->Iso639, "en");
  EXPECT_EQ(us->Iso3166, "US");

  struct IdCase {
    std::uint32_t id;
    const char* iso639;
    const char* iso3166;
    const char* english;
    const char* native;
  };
  // Four ids with the primary language 0x1A, each its own row.
  const IdCase shared_primary[] = {
      {0x041A, "hr", "HR", "Croatian", "hrvatski"},
      {0x241A, "sr", "RS", "Serbian (Latin)", "srpski"},
      {0x141A, "bs", "BA", "Bosnian (Latin)", "bosanski"},
      {0x001A, "hr", "", "Croatian", "hrvatski"},
  };
  // The neutral 0x001A row carries the same Croatian names as 0x041A but no country.
  for (const IdCase& c : shared_primary) {
    SCOPED_TRACE(c.id);
    const XLanguageInfo* row = FindLanguage(c.id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Id, c.id);
    EXPECT_EQ(row->Iso639, c.iso639);
    EXPECT_EQ(row->Iso3166, c.iso3166);
    EXPECT_EQ(row->EnglishName, c.english);
    EXPECT_EQ(row->NativeName, c.native);
  }
  EXPECT_EQ(FindLanguage(0x0414)->Iso639, "nb") << "the alias row comes second";
  EXPECT_EQ(FindLanguage(0), nullptr);
  EXPECT_EQ(FindLanguage(0x0123), nullptr);
  EXPECT_EQ(FindLanguage(0x1041A), nullptr) << "ids are matched whole, never by their low bits";
}

TEST(LocaleTest, LookUpByIsoNames) {
  // Language, country and modifier match without regard to case. An empty country finds the
  // neutral row (9 for en, 0x001A for hr, 0x7C1A for sr), while the modifier picks among rows of
  // one country: sr RS alone is 0x281A, with latin 0x241A.
  const std::tuple<const char*, const char*, const char*, std::uint32_t> cases[] = {
      {"hr", "HR", "", 0x041A}, {"HR", "hr", "", 0x041A}, {"hr", "", "", 0x001A},        {"en", "", "", 9},
      {"en", "US", "", 1033},   {"sr", "RS", "", 0x281A}, {"sr", "RS", "latin", 0x241A}, {"sr", "RS", "LATIN", 0x241A},
      {"bs", "BA", "", 0x141A}, {"sr", "", "", 0x7C1A},   {"zh", "", "", 0x7804},
  };
  for (const auto& [language, country, modifier, expected] : cases) {
    SCOPED_TRACE(std::string(language) + "-" + country + "@" + modifier);
    const XLanguageInfo* row = FindLanguageByIso(language, country, modifier);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Id, expected);
  }
  // An unknown language, or a known one with an unknown country, finds no row; nothing falls back
  // to the neutral row.
  EXPECT_EQ(FindLanguageByIso("xx", ""), nullptr);
  EXPECT_EQ(FindLanguageByIso("hr", "XX"), nullptr);
  EXPECT_EQ(FindLanguageByIso("sr", "RS", "cyrillic"), nullptr) << "Cyrillic is sr_RS's plain script";
}

TEST(LocaleTest, TableIntegrity) {
  std::set<std::uint32_t> ids;
  std::set<std::string> languages;
  std::set<std::pair<std::string, std::string>> defaults;
  std::set<std::string> languages_with_default;
  // Checks the rules every row keeps: a non-empty ISO 639 code and names, an id within 16 bits,
  // each id once, neutral rows never default and without a modifier, and at most one default per
  // language and modifier.
  for (const XLanguageInfo& row : LanguageTable()) {
    SCOPED_TRACE(row.Id);
    EXPECT_FALSE(row.Iso639.empty());
    EXPECT_FALSE(row.EnglishName.empty());
    EXPECT_FALSE(row.NativeName.empty());
    EXPECT_LE(row.Id, 0xFFFFu);
    // 0x0414 has two rows, nb and the alias no; only the no row may repeat an id.
    const bool alias = row.Id == 0x0414 && row.Iso639 == "no";
    EXPECT_TRUE(ids.insert(row.Id).second || alias) << "each id once";
    languages.insert(std::string(row.Iso639));
    if (row.Iso3166.empty()) {
      EXPECT_FALSE(row.LanguageDefault) << "a neutral id is never the user's language";
      EXPECT_TRUE(row.Modifier.empty());
    }
    if (row.LanguageDefault) {
      EXPECT_TRUE(defaults.insert({std::string(row.Iso639), std::string(row.Modifier)}).second)
          << "one default per language and modifier";
      if (row.Modifier.empty()) languages_with_default.insert(std::string(row.Iso639));
    }
  }
  EXPECT_GE(languages.size(), 40u);
  // At least 40 languages, and every language code in the table owns a default row without a
  // modifier, so a bare code such as "hr" has a locale to fall to.
  EXPECT_EQ(languages_with_default, languages) << "every language has a default locale";
}

}  // namespace
}  // namespace kestrom
