// Tests of the Unicode case folding and the UTF-8 checks behind case-insensitive registry names.
#include "platform/case_fold.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace kestrom::platform {
namespace {

TEST(CaseFoldTest, FoldsEachCoveredScriptFully) {
  struct Case {
    const char* text;
    const char* folded;
  };
  const Case cases[] = {
      {"ASCII Name_09", "ascii name_09"},
      {"ČAROLIJA Đurđevak Žuta", "čarolija đurđevak žuta"},  // Latin Extended-A (Croatian)
      {"STRASSE Straße", "strasse strasse"},                 // full folding: ß -> ss
      {"\xE1\xBA\x9E", "ss"},                                // capital sharp s
      {"ÀÉÎÕÜÝÞ", "àéîõüýþ"},                                // Latin-1 Supplement
      {"µ", "μ"},                                            // micro sign -> Greek mu
      {"ǄǅǆǱ", "ǆǆǆǳ"},                                      // Latin Extended-B digraphs, title case included
      {"ΣΊΣΥΦΟΣ σίσυφος", "σίσυφοσ σίσυφοσ"},                // Greek, final sigma folds to sigma
      {"ΐ", "ι\xCC\x88\xCC\x81"},                            // Greek with a full expansion
      {"ПРИВЕТ Ёж Ґ", "привет ёж ґ"},                        // Cyrillic
      {"\xE2\x84\xAA", "k"},                                 // Kelvin sign
      {"İ", "i\xCC\x87"},                                    // dotted capital I: i + combining dot above
      {"ı", "ı"},                                            // dotless i has no other case
      {"ＡＢＣ", "ａｂｃ"},                                  // full-width Latin
      {"𐐀", "𐐨"},                                            // Deseret, outside the BMP
      {"日本語 ١٢٣", "日本語 ١٢٣"},                          // scripts without case stay as they are
      {"", ""},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.text);
    EXPECT_EQ(FoldCase(item.text), std::optional<std::string>(item.folded));
  }
}

TEST(CaseFoldTest, KeepsDifferentLettersApart) {
  const std::pair<const char*, const char*> pairs[] = {
      {"a", "á"}, {"i", "ı"}, {"e\xCC\x81", "é"}, {"ss", "s"}, {"Ω", "O"},
  };
  for (const auto& [left, right] : pairs) {
    SCOPED_TRACE(std::string(left) + " / " + right);
    EXPECT_NE(FoldCase(left), FoldCase(right));
  }
}

TEST(CaseFoldTest, RejectsMalformedUtf8) {
  const char* const cases[] = {
      "\xFF",              // never a UTF-8 byte
      "\x80",              // a continuation byte alone
      "abc\xC3",           // cut short at the end
      "\xC0\xAF",          // overlong "/"
      "\xE0\x80\xAF",      // overlong, three bytes
      "\xED\xA0\x80",      // a UTF-16 surrogate
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "\xE2\x28\xA1",      // a broken continuation
  };
  for (const char* text : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(text)));
    EXPECT_EQ(FoldCase(text), std::nullopt);
    EXPECT_FALSE(IsValidUtf8(text));
    EXPECT_EQ(Utf16Length(text), std::nullopt);
    const std::string_view bytes(text);
    const std::size_t bad = bytes.rfind("abc", 0) == 0 ? 3 : 0;
    EXPECT_EQ(Utf8SequenceLength(bytes, bad), 0u) << "at the bad byte";
  }
}

// The one sequence check that the language packs, the answer's text and the menu entries share.
TEST(CaseFoldTest, MeasuresOneUtf8SequenceAtATime) {
  const std::string text = "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\xE2\x82";
  EXPECT_EQ(Utf8SequenceLength(text, 0), 1u);
  EXPECT_EQ(Utf8SequenceLength(text, 1), 2u);
  EXPECT_EQ(Utf8SequenceLength(text, 3), 3u);
  EXPECT_EQ(Utf8SequenceLength(text, 6), 4u);
  EXPECT_EQ(Utf8SequenceLength(text, 2), 0u) << "a continuation byte";
  EXPECT_EQ(Utf8SequenceLength(text, 10), 0u) << "a sequence cut short";
  EXPECT_EQ(Utf8SequenceLength(text, text.size()), 0u) << "past the end";
}

TEST(CaseFoldTest, CountsUtf16CodeUnits) {
  EXPECT_EQ(Utf16Length(""), 0u);
  EXPECT_EQ(Utf16Length("abc"), 3u);
  EXPECT_EQ(Utf16Length("čćž"), 3u);               // two bytes each, one unit each
  EXPECT_EQ(Utf16Length("語"), 1u);                // three bytes, one unit
  EXPECT_EQ(Utf16Length("\xF0\x9F\x98\x80"), 2u);  // outside the BMP: a surrogate pair
}

}  // namespace
}  // namespace kestrom::platform
