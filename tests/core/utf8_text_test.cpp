// Tests of the strict UTF-8 decoder: the forms it takes and every kind of sequence it refuses.
#include "core/utf8_text.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace kestrom {
namespace {

// Each case decodes one character from `position`: an accepted character must move the position to
// the end of the text, because every accepted case holds exactly one character from its start,
// while a refusal must leave the position where it was.
TEST(Utf8TextTest, DecodesWellFormedCharactersAndRefusesTheRest) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t position;
    std::optional<char32_t> character;  // nullopt: refused, and the position stays
  };
  const Case cases[] = {
      {"ASCII", "a", 0, U'a'},
      {"NUL", std::string(1, '\0'), 0, U'\0'},
      {"two bytes", "\xC3\xA9", 0, U'\u00E9'},
      {"three bytes", "\xE2\x82\xAC", 0, U'\u20AC'},
      {"four bytes", "\xF0\x9F\x98\x80", 0, U'\U0001F600'},
      {"the last code point", "\xF4\x8F\xBF\xBF", 0, U'\U0010FFFF'},
      {"after another character", "a\xC3\xA9", 1, U'\u00E9'},
      {"a stray continuation byte", "\x80", 0, std::nullopt},
      {"a lead byte no sequence starts with", "\xF8\x88\x80\x80\x80", 0, std::nullopt},
      {"cut off by the end", "\xE2\x82", 0, std::nullopt},
      {"a continuation byte missing", "\xE2\x41\xAC", 0, std::nullopt},
      {"an overlong slash", "\xC0\xAF", 0, std::nullopt},
      {"an overlong three-byte form", "\xE0\x80\xAF", 0, std::nullopt},
      {"an overlong four-byte form", "\xF0\x80\x80\xAF", 0, std::nullopt},
      {"a surrogate", "\xED\xA0\x80", 0, std::nullopt},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0, std::nullopt},
      {"at the end", "a", 1, std::nullopt},
      {"past the end", "a", 5, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t position = c.position;
    EXPECT_EQ(DecodeUtf8Character(c.text, position), c.character);
    // For "after another character", decoding "a\xC3\xA9" from 1 yields U+00E9 and moves the
    // position to 3, the text's size. For "past the end", 5 in a one-byte text is refused and
    // stays 5.
    EXPECT_EQ(position, c.character ? c.text.size() : c.position);
  }
}

}  // namespace
}  // namespace kestrom
